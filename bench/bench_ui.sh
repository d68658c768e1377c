#!/usr/bin/env bash
# The built front end in headless Chromium: syntax highlighting, the diff
# view and the command palette.
# $1 is the release build folder, which this benchmark does not need: it
# measures ui/dist, building it first when it is missing or out of date.
set -euo pipefail
source "$(dirname "$0")/ui_dist.sh"
node bench/highlight.mjs
node bench/palette.mjs
node bench/paletteScore.mjs
