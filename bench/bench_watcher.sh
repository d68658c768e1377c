#!/usr/bin/env bash
# Set-up time of watch_working_tree on a repository of 50,000 folders,
# measured through tools/tavro-cmd (answer time of the call, start-up excluded).
# Usage: bench/bench_watcher.sh BUILD_DIR
set -euo pipefail
build="$(cd "${1:?usage: bench_watcher.sh BUILD_DIR}" && pwd)"
cmd="$build/bin/tavro-cmd"
[ -x "$cmd" ] || { echo "no $cmd: build it first" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/tavro-bench-watcher-XXXXXX")"
trap 'rm -rf "$work"' EXIT
repo="$work/repo"
mkdir -p "$repo" && git -C "$repo" init -q
printf 'build/\n' > "$repo/.gitignore"
(cd "$repo" && mkdir -p a{0..49}/b{0..999})
folders=$(find "$repo" -path "$repo/.git" -prune -o -type d -print | wc -l)

need=$((folders * 2))
limit=$(cat /proc/sys/fs/inotify/max_user_watches 2>/dev/null || echo 0)
if [ "$limit" -lt "$need" ]; then
  echo "fs.inotify.max_user_watches is $limit; the benchmark needs about $need" >&2
  exit 1
fi

export HOME="$work/home" XDG_DATA_HOME="$work/data" TAVRO_INBOX_PATH="$work/inbox.sqlite"
mkdir -p "$HOME"
coproc TAVRO { "$cmd" 2>/dev/null; }
ask() {  # one call, its answer line on stdout
  printf '%s\n' "$1" >&"${TAVRO[1]}"
  local line
  IFS= read -r line <&"${TAVRO[0]}"
  printf '%s' "$line"
}
ms() { echo $(( $(date +%s%N) / 1000000 )); }

ask 'unwatch_working_tree {"root":"warm-up"}' >/dev/null  # start-up done
root="$repo/"
times=()
loop_times=()
for run in 1 2 3; do
  # The set-up runs on a worker: a loop command sent right after it is
  # answered first, without waiting for the walk.
  t0=$(ms)
  printf '%s\n%s\n' "watch_working_tree {\"root\":\"$root\"}" 'unwatch_working_tree {"root":"elsewhere"}' >&"${TAVRO[1]}"
  IFS= read -r first <&"${TAVRO[0]}"
  t1=$(ms)
  IFS= read -r second <&"${TAVRO[0]}"
  t2=$(ms)
  [ "$first" = "OK null" ] && [ "$second" = "OK null" ] || { echo "watch failed: $first / $second" >&2; exit 1; }
  loop_times+=($((t1 - t0)))
  times+=($((t2 - t0)))
  ask "unwatch_working_tree {\"root\":\"$root\"}" >/dev/null
  sleep 0.2
done
exec {TAVRO[1]}>&-
wait "$TAVRO_PID" || true

sorted=($(printf '%s\n' "${times[@]}" | sort -n))
loop_sorted=($(printf '%s\n' "${loop_times[@]}" | sort -n))
echo "watch_working_tree set-up on $folders folders: ${sorted[1]} ms (median of 3 runs: ${times[*]} ms)"
echo "event loop answering during that set-up after: ${loop_sorted[1]} ms (median of 3 runs: ${loop_times[*]} ms)"
