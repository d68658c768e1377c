#!/usr/bin/env bash
# Start-up of the desktop window to its first page load, under Xvfb.
#   bench/bench_window.sh BUILD_DIR
set -euo pipefail
build="$(cd "${1:?usage: bench_window.sh BUILD_DIR}" && pwd)"
app="$build/bin/tavro_app"
if [ ! -x "$app" ]; then
  echo "bench_window: $app is not built (a build with TAVRO_WITH_WINDOW=ON)" >&2
  exit 1
fi
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
cd "$(dirname "$0")"
HOME="$home" XDG_DATA_HOME="$home/data" node bench_window.mjs "$app"
TAVRO_BUILD_DIR="$build" node bench_window_palette.mjs
