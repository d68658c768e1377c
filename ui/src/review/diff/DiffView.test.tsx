// The first draw of a file's rows: what mounts in the commit that replaces the
// large-file banner, and what joins a frame later.
import { useMemo } from "react";
import { describe, expect, it } from "vitest";
import { fileRows } from "../../nav/rows";
import type { DiffLine, FileDiff } from "../../backend/types";
import { fileDiff } from "../../testing/diffModels";
import { liveRoot } from "../../testing/liveRoot";
import { DiffView, drawsRows, ROW_HEIGHT, type DiffViewProps } from "./DiffView";
import { LARGE_FILE_LINES } from "./largeFile";

interface Node {
  childNodes: Node[];
  getAttribute?(name: string): string | null;
  hasAttribute?(name: string): boolean;
}

function rowsIn(node: Node): number {
  let n = node.hasAttribute?.("data-diff-row") ? 1 : 0;
  for (const child of node.childNodes) n += rowsIn(child);
  return n;
}

function lockfile(lines: number): FileDiff {
  const added: DiffLine[] = Array.from({ length: lines }, (_, i) => ({ kind: "add", oldNo: null, newNo: i + 1, content: `  "p${i}": "1.0.${i}",` }));
  const base = fileDiff("package-lock.json", "", { lang: "json", status: "added", adds: lines, dels: 0 });
  return { ...base, hunks: [{ ...base.hunks[0], header: `@@ -0,0 +1,${lines} @@`, oldLines: 0, newLines: lines, lines: added }] };
}

const VIEW = 20 * ROW_HEIGHT;
const frame = () => new Promise<void>((r) => setTimeout(r, 30));

describe("a large file drawn anyway", () => {
  it("mounts only the rows in view in the commit that replaces the banner; the rows around them join after its frame", async () => {
    const file = lockfile(LARGE_FILE_LINES + 2000);
    const props: DiffViewProps = {
      file,
      mode: "unified",
      shikiTheme: "tokyo-night",
      cursor: { index: 0, nonce: 0 },
      showCursor: true,
      closedHunks: new Set(),
      searchMatches: new Set(),
      currentMatchRow: null,
      commentCountByHunk: new Map(),
      commentComposer: null,
      renderLarge: false,
      rows: [],
    };
    const root = liveRoot();
    // Every box of the test's page is 420 px tall and wide: 20 rows are in view.
    const page = (globalThis as unknown as { document: { createElement(name: string): object } }).document;
    const create = page.createElement.bind(page);
    page.createElement = (name) => Object.assign(create(name), { offsetHeight: VIEW, offsetWidth: VIEW, clientHeight: VIEW, clientWidth: VIEW });
    let container: Node | null = null;
    const Probe = (p: DiffViewProps) => {
      const rows = useMemo(() => fileRows(p.file, p.mode, drawsRows(p.file, p.renderLarge)), [p.file, p.mode, p.renderLarge]);
      return (
        <div ref={(el) => void (container = el as unknown as Node)}>
          <DiffView {...p} rows={rows} />
        </div>
      );
    };
    await root.render(<Probe {...props} />);
    expect(rowsIn(container!)).toBe(0);

    await root.render(<Probe {...props} renderLarge />);
    // The header row and the lines in view, no more.
    expect(rowsIn(container!)).toBeGreaterThanOrEqual(20);
    expect(rowsIn(container!)).toBeLessThanOrEqual(22);

    await root.act(frame);
    expect(rowsIn(container!)).toBeGreaterThanOrEqual(20 + 24);

    // A reload of the same file is no first draw; another file is.
    const widened = rowsIn(container!);
    await root.render(<Probe {...props} renderLarge file={{ ...file }} />);
    expect(rowsIn(container!)).toBe(widened);
    await root.render(<Probe {...props} renderLarge file={{ ...file, path: "web/package-lock.json" }} />);
    expect(rowsIn(container!)).toBeLessThanOrEqual(22);
    await root.act(frame);
    expect(rowsIn(container!)).toBe(widened);

    // A short file is drawn whole at once: splitting its first draw would only add one.
    await root.render(<Probe {...props} file={lockfile(40)} />);
    expect(rowsIn(container!)).toBe(41);
    await root.unmount();
  });
});
