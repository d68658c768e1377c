#!/usr/bin/env bash
# The review workspace: the commit list paged to the end of 5,000 commits in
# headless Chromium (fake back end) and in the real window, and, in the
# window, switching between two commits and a working-tree change of one file
# among 2,000 (repositories kept in BUILD_DIR/bench-repos).
# TAVRO_BENCH_ONLY=switches measures only the commit switches; a build of the
# UI with VITE_TAVRO_BENCH=1 adds each part's React commits (see bench_table.sh).
#   bench/bench_workspace.sh BUILD_DIR
set -euo pipefail
source "$(dirname "$0")/window_build.sh" "$@"
source "$(dirname "$0")/ui_dist.sh"
node bench/workspace-chromium.mjs
TAVRO_BUILD_DIR="$build" node bench/workspace-window.mjs "$build"
