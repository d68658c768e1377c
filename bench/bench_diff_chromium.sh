#!/usr/bin/env bash
# The diff view in headless Chromium: opening, scrolling and key repeat on
# the fake back end's lockfile and on a generated 2,000-file change that
# tavro-cmd answers (the repositories are kept in BUILD_DIR/bench-repos).
#   bench/bench_diff_chromium.sh BUILD_DIR
set -euo pipefail
build="$(cd "${1:?usage: bench_diff_chromium.sh BUILD_DIR}" && pwd)"
[ -x "$build/bin/tavro-cmd" ] || { echo "bench_diff_chromium: $build/bin/tavro-cmd is not built" >&2; exit 1; }
source "$(dirname "$0")/ui_dist.sh"
echo "nproc: $(nproc), load average: $(cut -d' ' -f1-3 /proc/loadavg)"
node bench/diffview-chromium.mjs "$build"
echo "nproc: $(nproc), load average: $(cut -d' ' -f1-3 /proc/loadavg)"
