#!/usr/bin/env bash
# Pages of the commit list through the back end (tavro-cmd), on a generated
# history of 73,000 commits with merges and equal commit times, beside
# `git log --topo-order` over the same repository (kept in BUILD_DIR/bench-repos).
#   bench/bench_list_commits.sh BUILD_DIR
set -euo pipefail
build="$(cd "${1:?usage: bench_list_commits.sh BUILD_DIR}" && pwd)"
[ -x "$build/bin/tavro-cmd" ] || { echo "bench_list_commits: $build/bin/tavro-cmd is not built" >&2; exit 1; }
cd "$(dirname "$0")"
node bench_list_commits.mjs "$build"
