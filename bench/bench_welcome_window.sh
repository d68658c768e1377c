#!/usr/bin/env bash
# The welcome screen in the real window: start-up to the recent list of 20
# large repositories (beside git status over them) and to the first screen in
# the stored theme (every X frame checked).
#   bench/bench_welcome_window.sh BUILD_DIR
set -euo pipefail
build="$(cd "${1:?usage: bench_welcome_window.sh BUILD_DIR}" && pwd)"
if [ ! -x "$build/bin/tavro_app" ]; then
  echo "bench_welcome_window: $build/bin/tavro_app is not built (a build with TAVRO_WITH_WINDOW=ON)" >&2
  exit 1
fi
cd "$(dirname "$0")/../ui"
echo "nproc: $(nproc), load average: $(cut -d' ' -f1-3 /proc/loadavg)"
TAVRO_BUILD_DIR="$build" node bench/welcome-window.mjs "$build"
TAVRO_BUILD_DIR="$build" node bench/nvim-window.mjs
