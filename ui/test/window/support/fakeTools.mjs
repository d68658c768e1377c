// Small stand-ins for `claude`, `codex`, `nvim` and `xdg-open`, put first on
// the app's PATH. Each appends its arguments, one line per run, to
// $HOME/<name>.log and keeps its state in $HOME, so a test reads what the app
// asked for and writes what the next run should do.
import { chmodSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const log = (name) => `printf '%s\\n' "$*" >> "$HOME/${name}.log"`;

// `claude mcp add --scope user tavro PATH` registers PATH; a second add is refused as the real CLI does.
const claude = `#!/bin/sh
${log("claude")}
state="$HOME/claude-mcp"
case "$1 $2" in
  "--version ") echo "2.1.177 (Claude Code)" ;;
  "mcp list") if [ -f "$state" ]; then echo "tavro: $(cat "$state") - ✓ Connected"; else echo "No MCP servers configured. Use \\\`claude mcp add\\\` to add a server."; fi ;;
  "mcp add") if [ -f "$state" ]; then echo "MCP server tavro already exists in user config" >&2; exit 1; fi
             printf %s "$6" > "$state"; echo "Added stdio MCP server tavro with command: $6 to user config" ;;
  "mcp remove") if [ ! -f "$state" ]; then echo "No MCP server found with name: tavro" >&2; exit 1; fi
                rm -f "$state"; echo "Removed MCP server tavro from user config" ;;
  *) echo "unexpected: $*" >&2; exit 2 ;;
esac
`;

// `codex mcp add tavro -- PATH`; a file $HOME/codex-fail makes the add fail with its text on stderr.
const codex = `#!/bin/sh
${log("codex")}
state="$HOME/codex-mcp"
case "$1 $2" in
  "--version ") echo "codex-cli 0.146.0" ;;
  "mcp list") if [ -f "$state" ]; then printf 'Name   Command\\ntavro  %s\\n' "$(cat "$state")"; else echo "No MCP servers configured yet."; fi ;;
  "mcp add") if [ -f "$HOME/codex-fail" ]; then cat "$HOME/codex-fail" >&2; exit 1; fi
             printf %s "$5" > "$state"; echo "Added global MCP server 'tavro'." ;;
  "mcp remove") rm -f "$state"; echo "Removed global MCP server 'tavro'." ;;
  *) echo "unexpected: $*" >&2; exit 2 ;;
esac
`;

/** A highlight dump in the form Neovim's nvim_get_hl gives: colours as 24-bit integers. */
export function nvimDump(name) {
  const hl = {
    Normal: { fg: 0xdcd7ba, bg: 0x1f1f28 },
    Comment: { fg: 0x727169, italic: true },
    String: { fg: 0x98bb6c },
    Keyword: { fg: 0x957fb8 },
    Statement: { link: "Keyword" },
    Function: { fg: 0x7e9cd8 },
    Number: { fg: 0xd27e99 },
    Identifier: { fg: 0xe6c384 },
    DiffAdd: { bg: 0x2b3328 },
    DiffDelete: { bg: 0x43242b },
    Added: { fg: 0x76946a },
    Removed: { fg: 0xc34043 },
  };
  return JSON.stringify({ hl, bg: "dark", colors_name: name });
}

function nvim(schemes) {
  const dumps = schemes.map((s) => `  *"+colorscheme ${s}"*) printf '%s' '${nvimDump(s)}' ;;`).join("\n");
  return `#!/bin/sh
${log("nvim")}
[ "$1" = --version ] && { printf 'NVIM v0.10.3\\nBuild type: Release\\n'; exit 0; }
case "$*" in
  *"getcompletion"*) printf '${schemes.join("\\n")}\\n' ;;
${dumps}
  *"+colorscheme "*) echo "E185: Cannot find color scheme" >&2; exit 1 ;;
esac
`;
}

const xdgOpen = `#!/bin/sh
${log("xdg-open")}
`;

/**
 * A folder of fake tools; `tools` picks which of claude, codex, nvim and
 * xdg-open it holds, so a missing one is missing from PATH too (none of the
 * real ones is installed on the machines the tests run on, but nvim may be:
 * the fake comes first).
 */
export function fakeTools({ tools = ["claude", "codex", "nvim", "xdg-open"], schemes = ["habamax", "kanagawa"] } = {}) {
  const dir = mkdtempSync(join(tmpdir(), "tavro-fake-tools-"));
  const sources = { claude, codex, nvim: nvim(schemes), "xdg-open": xdgOpen };
  for (const name of tools) {
    writeFileSync(join(dir, name), sources[name]);
    chmodSync(join(dir, name), 0o755);
  }
  return {
    dir,
    env: { PATH: `${dir}:${process.env.PATH}` },
    /** The argument lines that `name` was run with, under `home`. */
    runs: (home, name) =>
      existsSync(join(home, `${name}.log`))
        ? readFileSync(join(home, `${name}.log`), "utf8")
            .split("\n")
            .filter(Boolean)
        : [],
    remove: () => rmSync(dir, { recursive: true, force: true }),
  };
}
