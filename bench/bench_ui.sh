#!/usr/bin/env bash
# The built front end in headless Chromium: syntax highlighting, the diff
# view and the command palette.
# $1 is the release build folder, which this benchmark does not need: it
# measures ui/dist, building it first when it is missing or out of date.
set -euo pipefail
ui="$(cd "$(dirname "$0")/../ui" && pwd)"
cd "$ui"
if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund
fi
if [ ! -f dist/index.html ] || [ -n "$(find src index.html package.json -newer dist/index.html -print -quit)" ]; then
  npm run build
fi
node bench/highlight.mjs
node bench/diffScroll.mjs
node bench/palette.mjs
node bench/paletteScore.mjs
