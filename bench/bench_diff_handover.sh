#!/usr/bin/env bash
# A 25 MB diff answer from the back end to the diff's first rows, in the real
# window under Xvfb.
#   bench/bench_diff_handover.sh BUILD_DIR
set -euo pipefail
source "$(dirname "$0")/window_build.sh" "$@"
cd "$(dirname "$0")"
TAVRO_BUILD_DIR="$build" node bench_diff_handover.mjs "$build"
