#!/usr/bin/env bash
# The web process's memory over a working session in the real window: an
# agent editing a 300-file repository while a reader works through it,
# sampled every 30 s; prints the growth a minute from minute 2 and what a full
# collection at rest leaves. TAVRO_BENCH_MINUTES shortens it (16 by default),
# TAVRO_BENCH_READER=0 leaves the window alone.
#   bench/bench_session_memory.sh BUILD_DIR
set -euo pipefail
source "$(dirname "$0")/window_build.sh" "$@"
cd "$(dirname "$0")/../ui"
echo "nproc: $(nproc), load average: $(cut -d' ' -f1-3 /proc/loadavg)"
TAVRO_BUILD_DIR="$build" node bench/session-memory-window.mjs "$build"
echo "nproc: $(nproc), load average: $(cut -d' ' -f1-3 /proc/loadavg)"
