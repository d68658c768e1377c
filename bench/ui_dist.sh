# Sourced by the UI benchmarks: cd into ui/ with its dependencies installed
# and ui/dist built from the current sources.
ui="$(cd "$(dirname "${BASH_SOURCE[0]}")/../ui" && pwd)"
cd "$ui"
if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund
fi
if [ ! -f dist/index.html ] || [ -n "$(find src index.html package.json -newer dist/index.html -print -quit)" ]; then
  npm run build
fi
