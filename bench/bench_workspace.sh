#!/usr/bin/env bash
# The review workspace: the commit list paged to the end of 5,000 commits in
# headless Chromium (fake back end) and in the real window, and, in the
# window, switching between two commits and a working-tree change of one file
# among 2,000 (repositories kept in BUILD_DIR/bench-repos).
#   bench/bench_workspace.sh BUILD_DIR
set -euo pipefail
build="$(cd "${1:?usage: bench_workspace.sh BUILD_DIR}" && pwd)"
if [ ! -x "$build/bin/tavro_app" ]; then
  echo "bench_workspace: $build/bin/tavro_app is not built (a build with TAVRO_WITH_WINDOW=ON)" >&2
  exit 1
fi
source "$(dirname "$0")/ui_dist.sh"
node bench/workspace-chromium.mjs
TAVRO_BUILD_DIR="$build" node bench/workspace-window.mjs "$build"
