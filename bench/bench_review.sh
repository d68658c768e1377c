#!/usr/bin/env bash
# Review inbox: enqueue throughput and listing latency on 100,000 messages.
# Usage: bench_review.sh BUILD_DIR (a release build)
set -euo pipefail
build="$(cd "${1:-build/release}" && pwd)"
cmake --build "$build" --target review_bench >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$build/bin/review_bench" "$work" 100000 1000 5000
