#!/usr/bin/env bash
# Fuzzes tavro-mcp's line reader, message classifier and argument decoders.
#   bash scripts/fuzz.sh short      build, then about 30 s (make test)
#   bash scripts/fuzz.sh [SECONDS]  build, then run longer (default 600 s)
set -euo pipefail
cd "$(dirname "$0")/.."
mode="${1:-600}"
seconds=30
[ "$mode" = short ] || seconds="$mode"

build=build/fuzz
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -G Ninja -Wno-dev -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DTAVRO_FUZZ=ON -DTAVRO_BUILD_TESTS=OFF -DTAVRO_WITH_WINDOW=OFF >/dev/null
cmake --build "$build" --target jsonrpc_fuzz -j 3

corpus="$build/corpus"
mkdir -p "$corpus"
cp -n mcp/fuzz/seeds/* "$corpus/" 2>/dev/null || true
# -timeout catches a hang in one input; the total time bounds the run.
"$build/bin/jsonrpc_fuzz" "$corpus" -dict=mcp/fuzz/jsonrpc.dict -max_len=8192 -timeout=10 \
  -rss_limit_mb=2048 -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$build/"
