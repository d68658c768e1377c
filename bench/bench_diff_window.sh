#!/usr/bin/env bash
# The diff view in the real window (tavro_app --automation under Xvfb):
# opening, scrolling beside idle frames, key repeat and memory, on real
# repositories (kept in BUILD_DIR/bench-repos) opened from the recent list.
#   bench/bench_diff_window.sh BUILD_DIR
set -euo pipefail
source "$(dirname "$0")/window_build.sh" "$@"
cd "$(dirname "$0")/../ui"
echo "nproc: $(nproc), load average: $(cut -d' ' -f1-3 /proc/loadavg)"
TAVRO_BUILD_DIR="$build" node bench/diffview-window.mjs "$build"
echo "nproc: $(nproc), load average: $(cut -d' ' -f1-3 /proc/loadavg)"
