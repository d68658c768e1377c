#!/usr/bin/env bash
# The diff view in the real window (tavro_app --automation under Xvfb):
# opening, scrolling beside idle frames, key repeat and memory, on real
# repositories (kept in BUILD_DIR/bench-repos) opened from the recent list.
#   bench/bench_diff_window.sh BUILD_DIR
set -euo pipefail
build="$(cd "${1:?usage: bench_diff_window.sh BUILD_DIR}" && pwd)"
if [ ! -x "$build/bin/tavro_app" ]; then
  echo "bench_diff_window: $build/bin/tavro_app is not built (a build with TAVRO_WITH_WINDOW=ON)" >&2
  exit 1
fi
cd "$(dirname "$0")/../ui"
echo "nproc: $(nproc), load average: $(cut -d' ' -f1-3 /proc/loadavg)"
TAVRO_BUILD_DIR="$build" node bench/diffview-window.mjs "$build"
echo "nproc: $(nproc), load average: $(cut -d' ' -f1-3 /proc/loadavg)"
