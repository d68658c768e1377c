#!/usr/bin/env bash
# The speed table's rows that the other benchmarks leave out, in the real
# window and in headless Chromium: a recent repository opened to its rows
# (with the frames of the 3 s after the click beside an idle page's), one-file
# commits clicked, a saved edit to the line on screen, and the header taking
# a click after Escape closes the palette, and the ref pickers of a
# repository of 1,000 tags and 20 branches opening and picking (repositories
# kept in BUILD_DIR/bench-repos).
# Each open and commit click also prints when each bridge command was answered.
# A build whose UI was built with VITE_TAVRO_BENCH=1 (React's profiling build)
# prints each part's React commits and their durations too, and
# TAVRO_BENCH_OFF=tree,highlight leaves those parts out of it; TAVRO_BENCH_CSS
# switches style off (fonts, filters) in any build.
#   bench/bench_table.sh BUILD_DIR
set -euo pipefail
source "$(dirname "$0")/window_build.sh" "$@"
source "$(dirname "$0")/ui_dist.sh"
TAVRO_BUILD_DIR="$build" node bench/table-window.mjs "$build"
node bench/table-chromium.mjs "$build"
