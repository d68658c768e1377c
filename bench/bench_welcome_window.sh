#!/usr/bin/env bash
# The welcome screen in the real window: start-up to the recent list of 20
# large repositories (beside git status over them) and to the first screen in
# the stored theme (every X frame checked).
#   bench/bench_welcome_window.sh BUILD_DIR
set -euo pipefail
source "$(dirname "$0")/window_build.sh" "$@"
cd "$(dirname "$0")/../ui"
echo "nproc: $(nproc), load average: $(cut -d' ' -f1-3 /proc/loadavg)"
TAVRO_BUILD_DIR="$build" node bench/welcome-window.mjs "$build"
TAVRO_BUILD_DIR="$build" node bench/nvim-window.mjs
