#!/usr/bin/env bash
# A 25 MB diff answer from the back end to the diff's first rows, in the real
# window under Xvfb.
#   bench/bench_diff_handover.sh BUILD_DIR
set -euo pipefail
build="$(cd "${1:?usage: bench_diff_handover.sh BUILD_DIR}" && pwd)"
if [ ! -x "$build/bin/tavro_app" ]; then
  echo "bench_diff_handover: $build/bin/tavro_app is not built (a build with TAVRO_WITH_WINDOW=ON)" >&2
  exit 1
fi
cd "$(dirname "$0")"
TAVRO_BUILD_DIR="$build" node bench_diff_handover.mjs "$build"
