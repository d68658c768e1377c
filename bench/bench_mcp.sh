#!/usr/bin/env bash
# tavro-mcp against a reference server built on the official TypeScript MCP
# SDK: --version start-up time (against `true`), 10,000 sequential tools/list
# calls in one session, and the peak memory of both servers.
#   bash bench/bench_mcp.sh BUILD_DIR
set -euo pipefail
build="$(cd "${1:?usage: bench_mcp.sh BUILD_DIR}" && pwd)"
root="$(cd "$(dirname "$0")/.." && pwd)"
bin="$build/bin/tavro-mcp"
sdk="$root/mcp/tests/sdk"
[ -x "$bin" ] || { echo "no $bin" >&2; exit 1; }
if [ ! -d "$sdk/node_modules/@modelcontextprotocol/sdk" ]; then
  (cd "$sdk" && npm ci --no-audit --no-fund >/dev/null)
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" TAVRO_MCP_SDK_DIR="$sdk"
mkdir -p "$HOME"

# Start-up: the runs of each command interleaved, median and fastest.
runs=300
node "$root/bench/mcp/startup.mjs" $runs "tavro-mcp --version=$bin --version" "true=$(command -v true)" |
  node -e '
    const rows = require("fs").readFileSync(0, "utf8").trim().split("\n").map(JSON.parse);
    console.log(`start-up, ${process.argv[1]} interleaved runs     median us       min us`);
    for (const r of rows) console.log(r.name.padEnd(28) + String(r.median_us).padStart(12) + String(r.min_us).padStart(13));
  ' $runs

calls=10000
ours=$(node "$root/bench/mcp/harness.mjs" $calls "$work/tools.json" "$bin")
ref=$(node "$root/bench/mcp/harness.mjs" $calls - node "$root/bench/mcp/reference_server.mjs" "$work/tools.json")
field() { node -e "console.log(Math.round(JSON.parse(process.argv[1])[process.argv[2]]))" "$1" "$2"; }
printf '%-28s %12s %14s %14s\n' "$calls sequential tools/list" "total ms" "per call us" "peak RSS KiB"
printf '%-28s %12s %14s %14s\n' "tavro-mcp" "$(field "$ours" ms)" "$(field "$ours" per_call_us)" "$(field "$ours" peak_rss_kib)"
printf '%-28s %12s %14s %14s\n' "reference (TypeScript SDK)" "$(field "$ref" ms)" "$(field "$ref" per_call_us)" "$(field "$ref" peak_rss_kib)"
