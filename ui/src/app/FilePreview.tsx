import { useVirtualizer } from "@tanstack/react-virtual";
import { useMemo, useRef } from "react";
import type { DiffLine, FileDiff } from "../backend/types";
import { splitEmphasis, type CodeToken } from "../highlight/splitEmphasis";
import { useHighlightedBlocks } from "../highlight/useHighlightedBlocks";
import { buildUnifiedRows } from "../nav/rows";
import { useTheme } from "../theme/useTheme";

const ROW_HEIGHT = 20;

// Fixed class names per line kind: rows render often, so no merging per row.
const rowClass = { context: "flex leading-5 whitespace-pre", add: "flex leading-5 whitespace-pre bg-add-bg", del: "flex leading-5 whitespace-pre bg-del-bg" };
const markClass = { context: "w-4 shrink-0", add: "w-4 shrink-0 text-add-fg", del: "w-4 shrink-0 text-del-fg" };
const emphasisClass = { context: undefined, add: "bg-add-bg-strong", del: "bg-del-bg-strong" };

/** Each hunk is coloured per side, as two blocks, so multi-line constructs keep their state. */
function sideBlocks(file: FileDiff) {
  const blocks: string[][] = [];
  const where = new Map<DiffLine, [block: number, index: number]>();
  for (const hunk of file.hunks) {
    const oldSide: DiffLine[] = hunk.lines.filter((l) => l.kind !== "add");
    const newSide: DiffLine[] = hunk.lines.filter((l) => l.kind !== "del");
    for (const [side, lines] of [["old", oldSide], ["new", newSide]] as const) {
      const b = blocks.length;
      blocks.push(lines.map((l) => l.content));
      lines.forEach((l, i) => {
        if (side === "new" || l.kind === "del") where.set(l, [b, i]);
      });
    }
  }
  return { blocks, where };
}

export function FilePreview({ file }: { file: FileDiff }) {
  const { theme } = useTheme();
  const rows = useMemo(() => buildUnifiedRows(file), [file]);
  const { blocks, where } = useMemo(() => sideBlocks(file), [file]);
  const tokens = useHighlightedBlocks(theme.shikiTheme, file.lang, blocks);
  const scroller = useRef<HTMLDivElement>(null);
  const virtualizer = useVirtualizer({ count: rows.length, getScrollElement: () => scroller.current, estimateSize: () => ROW_HEIGHT, overscan: 8 });

  if (file.binary) return <p className="p-4 text-sm text-fg-muted">Binary file.</p>;

  const lineTokens = (line: DiffLine): CodeToken[] | undefined => {
    const at = where.get(line);
    return at ? tokens[at[0]]?.line(at[1]) : undefined;
  };

  // The scroller's size comes from the layout around it; containing it keeps a
  // redraw of its rows from laying out and painting the whole page again.
  return (
    <div ref={scroller} className="min-h-0 flex-1 overflow-auto font-mono text-[12.5px] [contain:strict]" data-file={file.path}>
      <div style={{ height: virtualizer.getTotalSize(), position: "relative" }}>
        {virtualizer.getVirtualItems().map((item) => {
          const row = rows[item.index];
          const style = { position: "absolute" as const, top: item.start, left: 0, right: 0, height: ROW_HEIGHT };
          if (row.kind !== "line") {
            return (
              <div key={item.key} style={style} className="bg-hunk-bg px-3 leading-5 text-hunk-fg">
                {row.kind === "header" ? row.header : ""}
              </div>
            );
          }
          const line = row.line;
          const segments = splitEmphasis(line.content, lineTokens(line), line.emphasis);
          return (
            <div
              key={item.key}
              style={style}
              data-code-line
              className={rowClass[line.kind]}
            >
              <span className="w-12 shrink-0 pr-2 text-right text-line-no">{line.oldNo ?? ""}</span>
              <span className="w-12 shrink-0 pr-2 text-right text-line-no">{line.newNo ?? ""}</span>
              <span className={markClass[line.kind]}>
                {line.kind === "add" ? "+" : line.kind === "del" ? "-" : " "}
              </span>
              <span>
                {segments.map((s, i) => (
                  <span
                    key={i}
                    style={s.color ? { color: s.color } : undefined}
                    className={s.emphasis ? emphasisClass[line.kind] : undefined}
                  >
                    {s.text}
                  </span>
                ))}
              </span>
            </div>
          );
        })}
      </div>
    </div>
  );
}
