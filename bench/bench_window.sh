#!/usr/bin/env bash
# Start-up of the desktop window to its first page load, under Xvfb.
#   bench/bench_window.sh BUILD_DIR
set -euo pipefail
source "$(dirname "$0")/window_build.sh" "$@"
app="$build/bin/tavro_app"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
cd "$(dirname "$0")"
HOME="$home" XDG_DATA_HOME="$home/data" node bench_window.mjs "$app"
TAVRO_BUILD_DIR="$build" node bench_window_palette.mjs
