# Two entry points: `make run` and `make test` (plus `make bench`).
# Each installs the Debian packages and npm dependencies it needs first:
# `make run` only those for building and running, the tests and benchmarks
# theirs as well.

JOBS      ?= $(shell nproc)
ASAN_DIR  := build/asan
TSAN_DIR  := build/tsan
REL_DIR   := build/release
CMAKE     := cmake -G Ninja -Wno-dev
# A Node.js that scripts/install-node.sh installs, when the machine's is too old,
# comes first for every UI build and test step.
export PATH := $(CURDIR)/build/node/bin:$(PATH)
# Installs a Node project's packages when its lock file is newer than them.
NPM_CI     = { [ -d node_modules ] && [ node_modules/.package-lock.json -nt package-lock.json ] || npm ci --no-audit --no-fund; }
# Node projects with tests: every package.json that git tracks outside node_modules.
NODE_DIRS  = $(sort $(dir $(shell git ls-files '*package.json' | grep -v node_modules)))

.PHONY: run test bench deps deps-test deps-bench ui build-app build-asan build-tsan build-release test-cpp test-tsan test-window test-node test-lint test-fuzz clean

deps:
	@bash scripts/install-deps.sh build

deps-test:
	@bash scripts/install-deps.sh build test

deps-bench:
	@bash scripts/install-deps.sh build bench

# The front end is embedded into the app, so it is built before the app, and
# again only when one of its sources is newer than the build.
UI_SOURCES := $(shell find ui/src ui/index.html ui/package.json ui/package-lock.json ui/vite.config.ts ui/tsconfig.json -type f 2>/dev/null)
ui: deps ui/dist/index.html

ui/dist/index.html: $(UI_SOURCES)
	@cd ui && $(NPM_CI) && npm run build

build-asan: deps-test
	$(CMAKE) -S . -B $(ASAN_DIR) -DCMAKE_BUILD_TYPE=Debug -DTAVRO_SANITIZE=ON -DTAVRO_WITH_WINDOW=OFF
	cmake --build $(ASAN_DIR) -j $(JOBS)

# No window: the threaded tests only (see TAVRO_THREADED_TESTS).
build-tsan: deps-test
	$(CMAKE) -S . -B $(TSAN_DIR) -DCMAKE_BUILD_TYPE=Debug -DTAVRO_TSAN=ON -DTAVRO_WITH_WINDOW=OFF
	cmake --build $(TSAN_DIR) -j $(JOBS)

# The release build with its window tests and benchmark programs.
build-release: deps-test ui
	$(CMAKE) -S . -B $(REL_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRO_SANITIZE=OFF -DTAVRO_WITH_WINDOW=ON -DTAVRO_UNIT_TESTS=OFF -DTAVRO_BUILD_TESTS=ON -DTAVRO_BUILD_BENCH=ON
	cmake --build $(REL_DIR) -j $(JOBS)

# The same folder without tests, which need packages of their own; the
# program's own objects stay as they are when the tests come back.
build-app: ui
	$(CMAKE) -S . -B $(REL_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRO_SANITIZE=OFF -DTAVRO_WITH_WINDOW=ON -DTAVRO_UNIT_TESTS=OFF -DTAVRO_BUILD_TESTS=OFF -DTAVRO_BUILD_BENCH=ON
	cmake --build $(REL_DIR) -j $(JOBS) --target tavro_app tavro-mcp

run: build-app
	@bash scripts/run-app.sh $(REL_DIR)/bin/tavro_app

# C++ tests of core/, mcp/ and the app's non-window code, under ASan and UBSan.
test-cpp: build-asan
	cd $(ASAN_DIR) && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j $(JOBS) -LE window

# The threads of the watcher, the dispatcher, the review exchange, the engine and the
# sidecar, under ThreadSanitizer.
test-tsan: build-tsan
	cd $(TSAN_DIR) && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --output-on-failure -j $(JOBS)

# Window tests need WebKit, which does not belong in an ASan process.
test-window: build-release
	cd $(REL_DIR) && ctest --output-on-failure -L window

test-node: build-release
	@set -e; for d in $(NODE_DIRS); do \
	  echo "== node tests in $$d"; \
	  ( cd $$d && $(NPM_CI) \
	    && TAVRO_BUILD_DIR=$(CURDIR)/$(REL_DIR) TAVRO_UPDATE_TEST_BUILD_DIR=$(CURDIR)/$(REL_DIR)/update-test npm test ); \
	done

test-lint: deps-test
	@cd ui && $(NPM_CI) && npm run lint

test-fuzz: deps-test
	@bash scripts/fuzz.sh short

test: test-cpp test-window test-node test-fuzz test-lint
	@echo "all tests passed"

bench: deps-bench build-release
	@bash bench/run-all.sh $(REL_DIR)

clean:
	rm -rf build
