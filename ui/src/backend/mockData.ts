// Demo data of the in-page fake back end: repositories, history and a change
// set that exercises every kind of file the diff view draws.
import type { CommitInfo, DiffLine, DiffModel, FileDiff, Hunk, ImportedTheme, Refs, RepoInfo } from "./types";

export const demoRepos: RepoInfo[] = [
  {
    root: "/Users/demo/code/tavro/",
    name: "tavro",
    branch: "feat/review-inbox",
    head: "9f2c4e1a7b3d5f60812e4c9a0b1d2e3f4a5b6c7d",
    isDirty: true,
    aheadOfUpstream: 3,
  },
  {
    root: "/Users/demo/code/api-gateway/",
    name: "api-gateway",
    branch: "fix/rate-limit",
    head: "4b1e9d0c2a7f3e5d6c8b9a0f1e2d3c4b5a697886",
    isDirty: false,
    aheadOfUpstream: 1,
  },
  {
    root: "/Users/demo/code/design-system/",
    name: "design-system",
    branch: "main",
    head: "c7d8e9f0a1b2c3d4e5f60718293a4b5c6d7e8f90",
    isDirty: false,
    aheadOfUpstream: 0,
  },
  {
    root: "/Users/demo/code/ml-pipeline/",
    name: "ml-pipeline",
    branch: "experiment/tokenizer",
    head: "1a2b3c4d5e6f708192a3b4c5d6e7f8091a2b3c4d",
    isDirty: true,
    aheadOfUpstream: null,
  },
  { root: "/Users/demo/dotfiles/", name: "dotfiles", branch: null, head: "e0f1a2b3c4d5e6f708192a3b4c5d6e7f80912a3b", isDirty: false, aheadOfUpstream: 0 },
];

/** A small deterministic generator, so the demo looks the same on every load. */
function seeded(seed: number): () => number {
  let s = seed >>> 0;
  return () => {
    s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
    return s / 0x100000000;
  };
}

function hexId(n: number): string {
  let out = "";
  let x = (n + 1) * 2654435761;
  while (out.length < 40) {
    x = (Math.imul(x ^ (x >>> 15), 2246822519) + 0x9e3779b9) >>> 0;
    out += x.toString(16).padStart(8, "0");
  }
  return out.slice(0, 40);
}

const subjects = [
  "feat(review): deliver comments to the owning agent session",
  "fix(diff): keep the selected file after a silent reload",
  "refactor(stores): split the updater state machine out",
  "feat(theme): import Neovim colour schemes",
  "chore(deps): bump shiki to the latest minor",
  "fix(watcher): ignore changes inside .git except HEAD and index",
  "docs: explain the review inbox in the README",
  "feat(keys): vim-style counts and prefixes",
  "test(diff): cover renames with edits",
  "perf(highlight): tokenize large hunks in slices",
  "fix(ui): dialog focus returns to the trigger",
  "feat(palette): jump to any changed file",
  "refactor(core): one handle per repository operation",
  "fix(inbox): idempotent inserts by message id",
  "feat(split): pair deleted and added runs side by side",
];

const authors: Array<[string, string]> = [
  ["Mira Okafor", "mira@example.com"],
  ["Jonas Lindqvist", "jonas@example.com"],
  ["Claude", "noreply@anthropic.com"],
];

/** `count` commits, newest first; the demo shows 30, benchmarks of long histories ask for more. */
export function demoCommitList(count: number): CommitInfo[] {
  const rand = seeded(7);
  const commits: CommitInfo[] = [];
  let at = Math.floor(Date.now() / 1000) - 25 * 60;
  for (let i = 0; i < count; i++) {
    const [authorName, authorEmail] = authors[Math.floor(rand() * authors.length)];
    const id = hexId(i);
    commits.push({
      id,
      shortId: id.slice(0, 7),
      summary: subjects[(i * 7) % subjects.length],
      authorName,
      authorEmail,
      timestamp: at,
      parentIds: i < count - 1 ? [hexId(i + 1)] : [],
    });
    at -= (17 + Math.floor(rand() * 600)) * 60;
  }
  return commits;
}

export const demoCommits = demoCommitList(30);

export const demoRefs: Refs = {
  branches: ["main", "feat/review-inbox", "fix/rate-limit", "experiment/tokenizer", "origin/main", "origin/feat/review-inbox"],
  tags: ["v0.14.0", "v0.13.2", "v0.13.1", "v0.12.0"],
};

/** Builds one hunk from a compact description: " text" context, "-text" deleted, "+text" added. */
function hunk(oldStart: number, newStart: number, body: string[], emphasis: Record<number, Array<[number, number]>> = {}): Hunk {
  let oldNo = oldStart;
  let newNo = newStart;
  const lines: DiffLine[] = body.map((raw, i) => {
    const mark = raw[0];
    const content = raw.slice(1);
    let line: DiffLine;
    if (mark === "-") line = { kind: "del", oldNo: oldNo++, newNo: null, content };
    else if (mark === "+") line = { kind: "add", oldNo: null, newNo: newNo++, content };
    else line = { kind: "context", oldNo: oldNo++, newNo: newNo++, content };
    const spans = emphasis[i];
    if (spans) line.emphasis = spans.map(([start, end]) => ({ start, end }));
    return line;
  });
  const oldLines = lines.filter((l) => l.kind !== "add").length;
  const newLines = lines.filter((l) => l.kind !== "del").length;
  return { header: `@@ -${oldStart},${oldLines} +${newStart},${newLines} @@`, oldStart, oldLines, newStart, newLines, lines };
}

function file(path: string, status: FileDiff["status"], lang: string | null, hunks: Hunk[], extra: Partial<FileDiff> = {}): FileDiff {
  let adds = 0;
  let dels = 0;
  for (const h of hunks) for (const l of h.lines) l.kind === "add" ? adds++ : l.kind === "del" && dels++;
  return { path, oldPath: null, status, binary: false, lang, adds, dels, hunks, ...extra };
}

function model(files: FileDiff[]): DiffModel {
  return {
    files,
    totalAdds: files.reduce((n, f) => n + f.adds, 0),
    totalDels: files.reduce((n, f) => n + f.dels, 0),
  };
}

/** A package-lock.json of a few thousand lines, added in one hunk. */
function lockfileLines(): string[] {
  const rand = seeded(42);
  const words = [
    "react",
    "scheduler",
    "loose-envify",
    "js-tokens",
    "picocolors",
    "nanoid",
    "postcss",
    "source-map-js",
    "esbuild",
    "rollup",
    "magic-string",
    "estree-walker",
    "acorn",
    "semver",
    "debug",
    "ms",
    "chalk",
    "supports-color",
    "has-flag",
    "ansi-styles",
    "color-convert",
    "color-name",
    "escalade",
    "browserslist",
    "caniuse-lite",
    "electron-to-chromium",
    "node-releases",
    "update-browserslist-db",
    "tinyglobby",
    "fdir",
  ];
  const out = ["{", '  "name": "tavro-ui",', '  "version": "0.14.0",', '  "lockfileVersion": 3,', '  "requires": true,', '  "packages": {'];
  for (let i = 0; i < 560; i++) {
    const name = `${words[i % words.length]}${i >= words.length ? `-${Math.floor(i / words.length)}` : ""}`;
    const major = 1 + Math.floor(rand() * 9);
    const version = `${major}.${Math.floor(rand() * 20)}.${Math.floor(rand() * 30)}`;
    const hash = Array.from({ length: 4 }, () => Math.floor(rand() * 0xffffffff).toString(36)).join("");
    out.push(
      `    "node_modules/${name}": {`,
      `      "version": "${version}",`,
      `      "resolved": "https://registry.npmjs.org/${name}/-/${name}-${version}.tgz",`,
      `      "integrity": "sha512-${hash}${hash.toUpperCase()}==",`,
      `      "license": "MIT",`,
      `      "engines": {`,
      `        "node": ">=${12 + (i % 9)}"`,
      `      }`,
      `    }${i < 559 ? "," : ""}`,
    );
  }
  out.push("  }", "}");
  return out;
}

function workingTreeFiles(changeCount: number): FileDiff[] {
  const storeBody = [
    ' import { create } from "zustand";',
    ' import { getBackend } from "../backend/getBackend";',
    " ",
    "-export const DEFAULT_LIMIT = 20;",
    "+export const DEFAULT_LIMIT = 50;",
    " ",
    " export interface RepoState {",
    "   repo: RepoInfo | null;",
    "-  loading: boolean;",
    "+  loadingRepo: boolean;",
    "+  openingRoot: string | null;",
    "   error: string | null;",
    " }",
  ];
  const files: FileDiff[] = [
    file("src/stores/repoStore.ts", "modified", "ts", [
      hunk(1, 1, storeBody, { 3: [[29, 31]], 4: [[29, 31]], 8: [[2, 9]], 9: [[2, 13]] }),
      hunk(
        40,
        41,
        [
          "   async openRepo(path: string) {",
          "-    if (get().loading) return null;",
          "+    if (get().loadingRepo) return null;",
          "+    set({ loadingRepo: true, openingRoot: path, error: null });",
          "     /* the open runs on the back end's",
          "        worker threads */",
          "     const backend = await getBackend();",
        ],
        { 1: [[14, 21]], 2: [[14, 25]] },
      ),
    ]),
    file("src/review/inbox.rs", "added", "rust", [
      hunk(0, 1, [
        "+use std::path::PathBuf;",
        "+",
        "+/// Where the review inbox lives.",
        "+/// The inbox file lives in the user's data folder; every operation opens its own connection, so a slow agent never holds a lock that the review screen waits for, and a crash leaves nothing half written behind it for the next start.",
        "+pub fn inbox_path(home: &str) -> PathBuf {",
        "+    let mut path = PathBuf::from(home);",
        '+    path.push(".tavro");',
        '+    path.push("inbox.sqlite");',
        "+    path",
        "+}",
      ]),
    ]),
    file("src/legacy/poller.py", "deleted", "python", [
      hunk(1, 0, [
        "-import time",
        "-",
        "-def poll(fn, every=2.0):",
        '-    """Calls fn until it answers True."""',
        "-    while not fn():",
        "-        time.sleep(every)",
      ]),
    ]),
    file(
      "src/ui/DiffPane.tsx",
      "renamed",
      "tsx",
      [
        hunk(
          12,
          12,
          [
            " export function DiffPane({ file }: Props) {",
            "-  const rows = useMemo(() => buildRows(file), [file]);",
            "+  const rows = useMemo(() => buildUnifiedRows(file), [file]);",
            '   return <div className="diff-pane">{rows.length}</div>;',
            " }",
          ],
          { 1: [[31, 40]], 2: [[31, 47]] },
        ),
      ],
      { oldPath: "src/ui/DiffView.tsx" },
    ),
    file("scripts/dev.sh", "typechange", "shell", [
      hunk(1, 1, ["-../tools/dev.sh", "+#!/usr/bin/env bash", "+set -euo pipefail", '+exec npm --prefix ui run dev "$@"']),
    ]),
    file("docs/screenshot.png", "added", null, [], { binary: true }),
    file("assets/fonts/Inter.woff2", "modified", null, [], { binary: true }),
    file("src/util/strings.ts", "renamed", "ts", [], { oldPath: "src/lib/strings.ts" }),
    file("src/review/empty.ts", "added", "ts", []),
    file("docs/review.md", "modified", "markdown", [
      hunk(
        3,
        3,
        [
          " ## Reviewing a change",
          " ",
          "-Open a repository and press **j** to move.",
          "+Open a repository and press **j** / **k** to move between lines,",
          "+and `]c` to jump to the next change.",
          " ",
          "- [x] viewed marks",
          "+- [x] viewed marks with undo",
        ],
        { 2: [[35, 43]], 3: [[35, 51]] },
      ),
    ]),
    file("ui/package-lock.json", "added", "json", [
      hunk(
        0,
        1,
        lockfileLines().map((l) => "+" + l),
      ),
    ]),
  ];
  if (changeCount > 0) {
    // Each simulated working-tree change edits the store file once more.
    const altered = files[0];
    const extraLines = Array.from({ length: changeCount }, (_, i) => `+// simulated edit ${i + 1}`);
    const first = altered.hunks[0];
    const rebuilt = hunk(1, 1, [...first.lines.map((l) => (l.kind === "add" ? "+" : l.kind === "del" ? "-" : " ") + l.content), ...extraLines]);
    files[0] = file(altered.path, altered.status, altered.lang, [rebuilt, altered.hunks[1]]);
  }
  return files;
}

/** `count` one-line added files spread over folders, for benchmarks of long file lists. */
export function manyFiles(count: number): FileDiff[] {
  return Array.from({ length: count }, (_, i) => {
    const n = String(i).padStart(4, "0");
    return file(`gen/pkg-${String(i % 97).padStart(2, "0")}/part-${n}/module_${n}.ts`, "added", "ts", [hunk(0, 1, [`+export const v${i} = ${i};`])]);
  });
}

export function demoWorkingTreeDiff(changeCount: number, extraFiles = 0): DiffModel {
  return model([...workingTreeFiles(changeCount), ...manyFiles(extraFiles)]);
}

export const demoCommitDiff: DiffModel = model([
  file("src/main.ts", "modified", "ts", [
    hunk(1, 1, [' import { render } from "./app";', "-render(document.body);", '+render(document.getElementById("root")!);'], { 1: [[7, 20]], 2: [[7, 38]] }),
  ]),
  file("README.md", "modified", "markdown", [hunk(1, 1, [" # Tavro", "+", "+Local review for agent changes."])]),
  file("src/old.css", "deleted", "css", [hunk(1, 0, ["-body {", "-  margin: 0;", "-}"])]),
]);

// Prepared Neovim imports: a dark palette per scheme name.
const palettes: Record<string, [bg: string, panel: string, fg: string, muted: string, accent: string, ok: string, warn: string, danger: string]> = {
  default: ["#14161b", "#1c1f26", "#e0e2ea", "#9b9ea4", "#a6dbff", "#b3f6c0", "#fce094", "#ffc0b9"],
  everforest: ["#2d353b", "#343f44", "#d3c6aa", "#9da9a0", "#7fbbb3", "#a7c080", "#dbbc7f", "#e67e80"],
  habamax: ["#1c1c1c", "#262626", "#bcbcbc", "#9e9e9e", "#5f87af", "#87af87", "#afaf87", "#d75f5f"],
  kanagawa: ["#1f1f28", "#2a2a37", "#dcd7ba", "#c8c093", "#7e9cd8", "#98bb6c", "#e6c384", "#e82424"],
  "kanagawa-dragon": ["#181616", "#282727", "#c5c9c5", "#a6a69c", "#8ba4b0", "#87a987", "#c4b28a", "#c4746e"],
  "rose-pine": ["#191724", "#1f1d2e", "#e0def4", "#908caa", "#c4a7e7", "#9ccfd8", "#f6c177", "#eb6f92"],
  tokyonight: ["#1a1b26", "#16161e", "#c0caf5", "#a9b1d6", "#7aa2f7", "#9ece6a", "#e0af68", "#f7768e"],
};

export const demoColorschemes = Object.keys(palettes);

function rgba(hex: string, alpha: number): string {
  const n = parseInt(hex.slice(1), 16);
  return `rgba(${(n >> 16) & 255}, ${(n >> 8) & 255}, ${n & 255}, ${alpha})`;
}

export function demoImportedTheme(scheme: string, name: string): ImportedTheme {
  const [bg, panel, fg, muted, accent, ok, warn, danger] = palettes[scheme] ?? palettes.kanagawa;
  const cssVars: Record<string, string> = {
    bg,
    panel,
    "panel-raised": panel,
    border: rgba(fg, 0.1),
    "border-strong": rgba(fg, 0.22),
    fg,
    "fg-muted": muted,
    "fg-faint": rgba(fg, 0.45),
    accent,
    "accent-fg": bg,
    "accent-muted": rgba(accent, 0.14),
    "focus-ring": rgba(accent, 0.55),
    ok,
    warn,
    danger,
    "add-bg": rgba(ok, 0.13),
    "add-bg-strong": rgba(ok, 0.32),
    "add-fg": ok,
    "del-bg": rgba(danger, 0.13),
    "del-bg-strong": rgba(danger, 0.32),
    "del-fg": danger,
    "hunk-bg": rgba(accent, 0.08),
    "hunk-fg": accent,
    "line-no": rgba(fg, 0.3),
    "code-bg": bg,
    selection: rgba(accent, 0.25),
  };
  return {
    name,
    appearance: "dark",
    cssVars,
    textmate: {
      name: `nvim-${name}`,
      type: "dark",
      colors: { "editor.background": bg, "editor.foreground": fg, "editor.selectionBackground": rgba(accent, 0.25) },
      settings: [
        { settings: { foreground: fg, background: bg } },
        { scope: ["comment"], settings: { foreground: muted, fontStyle: "italic" } },
        { scope: ["string"], settings: { foreground: ok } },
        { scope: ["keyword", "storage"], settings: { foreground: accent } },
        { scope: ["constant.numeric", "constant.language"], settings: { foreground: warn } },
        { scope: ["entity.name.function"], settings: { foreground: accent, fontStyle: "bold" } },
        { scope: ["invalid"], settings: { foreground: danger } },
      ],
    },
  };
}
