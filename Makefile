# Two entry points: `make run` and `make test` (plus `make bench`).
# Each installs missing Debian packages and npm dependencies first.

JOBS      ?= $(shell nproc)
ASAN_DIR  := build/asan
REL_DIR   := build/release
UPD_DIR   := build/update-test
CMAKE     := cmake -G Ninja -Wno-dev
# Node projects with tests: every package.json that git tracks outside node_modules.
NODE_DIRS  = $(sort $(dir $(shell git ls-files '*package.json' | grep -v node_modules)))

.PHONY: run test bench deps ui build-asan build-release build-update-test test-cpp test-window test-node test-fuzz clean

deps:
	@bash scripts/install-deps.sh

# The front end is embedded into the app, so it is built before the app.
ui: deps
	@if [ -f ui/package.json ]; then \
	  cd ui && { [ -d node_modules ] && [ node_modules/.package-lock.json -nt package-lock.json ] || npm ci --no-audit --no-fund; } && npm run build; \
	fi

build-asan: deps
	$(CMAKE) -S . -B $(ASAN_DIR) -DCMAKE_BUILD_TYPE=Debug -DTAVRO_SANITIZE=ON -DTAVRO_WITH_WINDOW=OFF
	cmake --build $(ASAN_DIR) -j $(JOBS)

build-release: ui
	$(CMAKE) -S . -B $(REL_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRO_SANITIZE=OFF -DTAVRO_WITH_WINDOW=ON -DTAVRO_UNIT_TESTS=OFF -DTAVRO_BUILD_BENCH=ON
	cmake --build $(REL_DIR) -j $(JOBS)

# tavro_app as a test build, never shipped: in automation mode it takes an
# http update source on 127.0.0.1 and its public key from the window tests.
build-update-test: ui
	$(CMAKE) -S . -B $(UPD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRO_SANITIZE=OFF -DTAVRO_WITH_WINDOW=ON -DTAVRO_BUILD_TESTS=OFF -DTAVRO_UPDATER_ALLOW_LOOPBACK_HTTP=ON
	cmake --build $(UPD_DIR) -j $(JOBS) --target tavro_app

run: build-release
	@bash scripts/run-app.sh $(REL_DIR)/bin/tavro_app

# C++ tests of core/, mcp/ and the app's non-window code, under ASan and UBSan.
test-cpp: build-asan
	cd $(ASAN_DIR) && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j $(JOBS) -LE window

# Window tests need WebKit, which does not belong in an ASan process.
test-window: build-release build-update-test
	@if ctest --test-dir $(REL_DIR) -N -L window | grep -q 'Total Tests: [1-9]'; then \
	  cd $(REL_DIR) && ctest --output-on-failure -L window; \
	else echo "no window tests"; fi

test-node: build-release build-update-test
	@set -e; for d in $(NODE_DIRS); do \
	  echo "== node tests in $$d"; \
	  ( cd $$d && { [ -d node_modules ] && [ node_modules/.package-lock.json -nt package-lock.json ] || npm ci --no-audit --no-fund; } \
	    && TAVRO_BUILD_DIR=$(CURDIR)/$(REL_DIR) TAVRO_UPDATE_TEST_BUILD_DIR=$(CURDIR)/$(UPD_DIR) npm test ); \
	done

test-fuzz:
	@if [ -x scripts/fuzz.sh ]; then bash scripts/fuzz.sh short; fi

test: test-cpp test-window test-node test-fuzz
	@echo "all tests passed"

bench: build-release
	@bash bench/run-all.sh $(REL_DIR)

clean:
	rm -rf build
