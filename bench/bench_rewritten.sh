#!/usr/bin/env bash
# working_tree_diff of a file whose 1,500 lines of 1,500 words are all
# rewritten, through tools/tavro-cmd: the answer time of the call (start-up
# excluded), and how much of the file got emphasis. The whole call should
# answer within 3 s, its emphasis within about 1 s.
# Usage: bench/bench_rewritten.sh BUILD_DIR [RUNS]
set -euo pipefail
build="$(cd "${1:?usage: bench_rewritten.sh BUILD_DIR [RUNS]}" && pwd)"
runs="${2:-3}"
cmd="$build/bin/tavro-cmd"
bin="$build/bin/bench_core"
for b in "$cmd" "$bin"; do [ -x "$b" ] || { echo "no $b: build it first" >&2; exit 1; }; done

work="$(mktemp -d "${TMPDIR:-/tmp}/tavro-bench-rewritten-XXXXXX")"
trap 'rm -rf "$work"' EXIT
export GIT_CONFIG_GLOBAL=/dev/null GIT_CONFIG_NOSYSTEM=1
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" TAVRO_INBOX_PATH="$work/inbox.sqlite"
mkdir -p "$HOME"
"$bin" rewritten "$work/repo" 1500 1500

# Driven from Python: bash reads a pipe a byte at a time, far too slowly for
# an answer of some 30 MB.
python3 - "$cmd" "$work/repo/" "$runs" <<'PY'
import json, re, subprocess, sys, time
cmd, root, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
p = subprocess.Popen([cmd], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
def ask(line):
    p.stdin.write((line + "\n").encode()); p.stdin.flush()
    return p.stdout.readline()
ask('unwatch_working_tree {"root":"warm-up"}')  # start-up done
times, answer = [], b""
for _ in range(runs):
    t0 = time.monotonic()
    answer = ask("working_tree_diff " + json.dumps({"root": root}))
    times.append(round((time.monotonic() - t0) * 1000))
    if not answer.startswith(b"OK "):
        sys.exit("working_tree_diff failed: " + answer[:300].decode(errors="replace"))
p.stdin.close(); p.wait()
lines = [l for f in json.loads(answer[3:])["files"] for h in f["hunks"] for l in h["lines"] if l["kind"] == "del"]
spans = sum(1 for l in lines if "emphasis" in l)
print(f"working_tree_diff, 1500 rewritten lines of 1500 words: {sorted(times)[len(times) // 2]} ms (<= 3000 ms; "
      f"runs: {' '.join(map(str, times))} ms), {spans} of {len(lines)} deleted lines with emphasis, "
      f"{len(answer) // 1000000} MB answer")
PY
