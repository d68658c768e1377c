#!/usr/bin/env bash
# Repository and diff engine against git on a large generated repository:
# wall time, CPU time and peak memory of each diff on all cores and on two,
# and a warm one-commit diff.
# Usage: bench/bench_core.sh BUILD_DIR [RUNS]
set -euo pipefail
build="$(cd "${1:?usage: bench_core.sh BUILD_DIR [RUNS]}" && pwd)"
runs="${2:-5}"
bin="$build/bin/bench_core"
[ -x "$bin" ] || cmake --build "$build" --target bench_core
work="$(mktemp -d "${TMPDIR:-/tmp}/tavro-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT
# Keep the user's own git configuration out of both sides.
export GIT_CONFIG_GLOBAL=/dev/null GIT_CONFIG_NOSYSTEM=1 HOME="$work" XDG_CONFIG_HOME="$work"
echo "generating the repository..."
"$bin" generate "$work/repo"
echo "nproc: $(nproc), load average: $(cut -d' ' -f1-3 /proc/loadavg)"
"$bin" measure "$work/repo" "$runs"
"$bin" emphasis 1500 1500
