#!/usr/bin/env bash
# working_tree_diff through tools/tavro-cmd while an agent saves files
# atomically (a temporary file renamed over the old one): 250 of 500 files
# saved 20 times a second, each save of another length, during 60 diffs run
# one after another. Reports how many diffs failed and with what, and the
# answer time of the others. Every diff should answer.
# Usage: bench/bench_atomic_saves.sh BUILD_DIR [CALLS]
set -euo pipefail
build="$(cd "${1:?usage: bench_atomic_saves.sh BUILD_DIR [CALLS]}" && pwd)"
calls="${2:-60}"
cmd="$build/bin/tavro-cmd"
[ -x "$cmd" ] || { echo "no $cmd: build it first" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/tavro-bench-atomic-XXXXXX")"
trap 'rm -rf "$work"' EXIT
export GIT_CONFIG_GLOBAL=/dev/null GIT_CONFIG_NOSYSTEM=1
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" TAVRO_INBOX_PATH="$work/inbox.sqlite"
mkdir -p "$HOME"

python3 - "$cmd" "$work/repo" "$calls" <<'PY'
import collections, json, os, re, subprocess, sys, time
cmd, repo, calls = sys.argv[1], sys.argv[2], int(sys.argv[3])
files, saved, per_second = 500, 250, 20

def text(lines, version):
    return "".join(f"line {l} of version {version}\n" for l in range(lines))

os.makedirs(f"{repo}/src")
for f in range(files):
    with open(f"{repo}/src/f{f}.txt", "w") as out:
        out.write(text(80, 0))
git = ["git", "-C", repo, "-c", "user.name=bench", "-c", "user.email=bench@example.com"]
subprocess.run(git + ["init", "-q"], check=True)
subprocess.run(git + ["add", "-A"], check=True)
subprocess.run(git + ["commit", "-qm", "files"], check=True)

# The agent, in a process of its own so that its saves keep their pace.
agent = subprocess.Popen([sys.executable, "-c", f"""
import os, sys, time
repo, files, saved, period = {repo!r}, {files}, {saved}, 1 / {per_second}
def text(lines, version):
    return "".join(f"line {{l}} of version {{version}}\\n" for l in range(lines))
n = 0
while True:
    began = time.monotonic()
    n += 1
    for f in range(0, files, files // saved):
        path = f"{{repo}}/src/f{{f}}.txt"
        tmp = f"{{path}}.tmp-{{n}}"
        with open(tmp, "w") as out:
            out.write(text(60 + (n + f) % 40, n))
        os.rename(tmp, path)
    time.sleep(max(0, period - (time.monotonic() - began)))
"""])

err = open(f"{repo}/../tavro-cmd.err", "w+")
p = subprocess.Popen([cmd], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=err)
def ask(line):
    try:
        p.stdin.write((line + "\n").encode()); p.stdin.flush()
    except BrokenPipeError:
        return b""
    return p.stdout.readline()
times, failures = [], collections.Counter()
try:
    ask('unwatch_working_tree {"root":"warm-up"}')  # start-up done
    time.sleep(0.5)  # the agent at work
    for _ in range(calls):
        t0 = time.monotonic()
        answer = ask("working_tree_diff " + json.dumps({"root": repo + "/"}))
        ms = round((time.monotonic() - t0) * 1000)
        if not answer:
            break  # the program ended
        if answer.startswith(b"OK "):
            times.append(ms)
        else:
            # One line per kind of failure: the save's number left out.
            failures[re.sub(r"tmp-\d+", "tmp-N", re.sub(r"f\d+\.txt", "fK.txt", answer.decode(errors="replace").strip()))] += 1
    try:
        p.stdin.close()
    except BrokenPipeError:
        pass
finally:
    agent.kill(); agent.wait()
    status = p.wait()
if status != 0:
    err.seek(0)
    sys.exit(f"tavro-cmd ended with {status}: {err.read()[-2000:]}")
median = sorted(times)[len(times) // 2] if times else 0
print(f"working_tree_diff during atomic saves ({saved} of {files} files, {per_second} times a second): "
      f"{sum(failures.values())} of {calls} failed; {median} ms median answer")
for message, count in failures.most_common():
    print(f"  {count} x {message[:200]}")
PY
