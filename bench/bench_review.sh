#!/usr/bin/env bash
# Review inbox: enqueue throughput (one connection per comment) and the
# listing time of one review of 1,000 comments, on an inbox of 100,000.
# Usage: bench/bench_review.sh BUILD_DIR
set -euo pipefail
build="$(cd "${1:?usage: bench_review.sh BUILD_DIR}" && pwd)"
bin="$build/bin/bench_review"
[ -x "$bin" ] || cmake --build "$build" --target bench_review
work="$(mktemp -d "${TMPDIR:-/tmp}/tavro-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT
"$bin" "$work" 100000 1000 5000
