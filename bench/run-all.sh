#!/usr/bin/env bash
# Runs every benchmark script in bench/ against a release build folder.
set -euo pipefail
build="$(cd "${1:-build/release}" && pwd)"
cd "$(dirname "$0")"
status=0
for script in bench_*.sh; do
  [ -e "$script" ] || continue
  echo "== $script"
  bash "$script" "$build" || { echo "$script failed" >&2; status=1; }
done
exit $status
