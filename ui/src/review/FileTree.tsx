import * as Tooltip from "@radix-ui/react-tooltip";
import { useVirtualizer } from "@tanstack/react-virtual";
import { Check, ChevronRight } from "lucide-react";
import { memo, useEffect, useRef, useState, type CSSProperties, type ReactElement } from "react";
import { flushSync } from "react-dom";
import { Progress } from "../kit/progress";
import { TooltipContent } from "../kit/tooltip";
import { revealIndex } from "../lib/reveal";
import type { FileTreeNode, ReviewProgress } from "../nav/fileTree";
import { statusLabel, statusLetter, statusTone, type StatusTone } from "./fileStatus";

export interface FileTreeProps {
  /** The tree's rows as drawn: folders and files, collapsed folders' contents left out (flattenTree). */
  nodes: FileTreeNode[];
  selectedPath: string | null;
  viewed: ReadonlySet<string>;
  progress: ReviewProgress;
  onSelect(path: string): void;
  onToggleViewed(path: string): void;
  collapsedDirs: ReadonlySet<string>;
  onToggleDir(path: string): void;
}

const toneClass: Record<StatusTone, string> = {
  ok: "border-ok/40 text-ok",
  warn: "border-warn/40 text-warn",
  danger: "border-danger/40 text-danger",
  accent: "border-accent/40 text-accent",
};

// Narrow screens indent less and stop indenting after three levels.
const indent = (depth: number) => ({ "--indent-sm": `${0.35 + 0.35 * Math.min(depth, 3)}rem`, "--indent": `${0.5 + 0.85 * depth}rem` }) as CSSProperties;
const ROW_HEIGHT = 26;
// Only the rows in and near the viewport exist, so a change of thousands of files opens at once.
const OVERSCAN = 12;
const rowBase = "flex h-[26px] w-full items-center gap-1.5 pr-1 pl-[var(--indent-sm)] text-left text-[13px] sm:pl-[var(--indent)]";
const TOGGLE_SIZE = "size-[18px] shrink-0";

function Counts({ adds, dels }: { adds: number; dels: number }) {
  return (
    <span className="ml-auto hidden shrink-0 gap-1.5 font-mono text-[11px] tabular-nums sm:flex">
      {adds > 0 && <span className="text-add-fg">+{adds}</span>}
      {dels > 0 && <span className="text-del-fg">−{dels}</span>}
    </span>
  );
}

/** The changed files as a tree, with review progress and viewed marks. */
export function FileTree({ nodes, selectedPath, viewed, progress, onSelect, onToggleViewed, collapsedDirs, onToggleDir }: FileTreeProps) {
  const list = useRef<HTMLDivElement>(null);
  const rows = useVirtualizer({
    count: nodes.length,
    getScrollElement: () => list.current,
    estimateSize: () => ROW_HEIGHT,
    overscan: OVERSCAN,
    paddingStart: 4,
    paddingEnd: 4,
    getItemKey: (i) => (nodes[i].kind === "dir" ? "d:" : "f:") + nodes[i].path,
  });
  useEffect(() => {
    if (selectedPath === null) return;
    const at = nodes.findIndex((n) => n.kind === "file" && n.path === selectedPath);
    if (at >= 0) revealIndex(rows, at);
    // Only a new selection scrolls; folding a directory leaves the view where it is.
  }, [selectedPath]);

  return (
    <div className="flex min-h-0 flex-1 flex-col" data-testid="file-tree">
      <div className="relative flex h-9 shrink-0 items-center justify-between border-b border-border px-3 text-xs">
        <span className="font-medium text-fg-muted">Review progress</span>
        <span className="tabular-nums text-fg-faint">
          {progress.reviewed} of {progress.total}
        </span>
        {progress.total > 0 && <Progress value={progress.fraction} className="absolute right-0 bottom-0 left-0 h-[3px] rounded-none" />}
      </div>
      <div ref={list} className="min-h-0 flex-1 overflow-y-auto" role="tree" aria-label="Changed files">
        <div className="relative w-full" style={{ height: rows.getTotalSize() }}>
          {rows.getVirtualItems().map((item) => {
            const node = nodes[item.index];
            return (
              <div key={item.key} className="absolute left-0 w-full" style={{ top: item.start, height: ROW_HEIGHT }}>
                {node.kind === "dir" ? (
                  <DirRow node={node} open={!collapsedDirs.has(node.path)} onToggle={onToggleDir} />
                ) : (
                  <FileRow
                    node={node}
                    selected={node.path === selectedPath}
                    viewed={viewed.has(node.path)}
                    onSelect={onSelect}
                    onToggleViewed={onToggleViewed}
                  />
                )}
              </div>
            );
          })}
        </div>
      </div>
    </div>
  );
}

// A directory row is laid out as a file row, with an empty place where a file
// has its viewed toggle, so the counts of both stand in one column.
const DirRow = memo(function DirRow({ node, open, onToggle }: { node: Extract<FileTreeNode, { kind: "dir" }>; open: boolean; onToggle(path: string): void }) {
  return (
    <div className="flex items-center pr-2 hover:bg-accent-muted/60">
      <button
        type="button"
        tabIndex={-1}
        role="treeitem"
        aria-expanded={open}
        data-dir={node.path}
        className={rowBase + " min-w-0 flex-1 text-fg-muted"}
        style={indent(node.depth)}
        onClick={() => onToggle(node.path)}
      >
        <ChevronRight className={"size-3.5 shrink-0 text-fg-faint transition-transform" + (open ? " rotate-90" : "")} />
        <span className="min-w-0 truncate">{node.name}</span>
        <Counts adds={node.adds} dels={node.dels} />
      </button>
      <span className={TOGGLE_SIZE} aria-hidden />
    </div>
  );
});

interface FileRowProps {
  node: Extract<FileTreeNode, { kind: "file" }>;
  selected: boolean;
  viewed: boolean;
  onSelect(path: string): void;
  onToggleViewed(path: string): void;
}

/**
 * The tooltip of a row's control, made once the pointer or the focus first
 * reaches the row: two made up front for every row drawn cost each row (and
 * each scroll that draws rows) several renders. The row makes them at once
 * (flushSync), so the control a click is about to press is in place first.
 */
function RowTip({ made, tip, side, children }: { made: boolean; tip: string; side: "left" | "right"; children: ReactElement }) {
  if (!made) return children;
  return (
    <Tooltip.Root delayDuration={400}>
      <Tooltip.Trigger asChild>{children}</Tooltip.Trigger>
      <TooltipContent side={side}>{tip}</TooltipContent>
    </Tooltip.Root>
  );
}

const FileRow = memo(function FileRow({ node, selected, viewed, onSelect, onToggleViewed }: FileRowProps) {
  const { file } = node;
  const nameClass = viewed ? "text-fg-muted line-through" : selected ? "text-fg" : "text-fg-muted";
  const [tips, setTips] = useState(false);
  const makeTips = tips ? undefined : () => flushSync(() => setTips(true));
  return (
    <div
      role="treeitem"
      aria-selected={selected}
      className={"group flex items-center pr-2" + (selected ? " bg-accent-muted" : " hover:bg-accent-muted/60")}
      onPointerEnter={makeTips}
      onFocus={makeTips}
    >
      <button
        type="button"
        tabIndex={-1}
        data-path={node.path}
        className={rowBase + " min-w-0 flex-1"}
        style={indent(node.depth)}
        onClick={() => onSelect(node.path)}
      >
        <RowTip made={tips} tip={statusLabel(file.status)} side="right">
          <span
            className={
              "flex size-4 shrink-0 items-center justify-center rounded-[3px] border font-mono text-[10px] leading-none " + toneClass[statusTone(file.status)]
            }
          >
            {statusLetter(file.status)}
          </span>
        </RowTip>
        <span className={"min-w-0 truncate " + nameClass}>{node.name}</span>
        <Counts adds={file.adds} dels={file.dels} />
      </button>
      <RowTip made={tips} tip={viewed ? "Viewed — press v to unmark" : "Mark viewed (v)"} side="left">
        <button
          type="button"
          tabIndex={-1}
          aria-label={viewed ? "Mark not viewed" : "Mark viewed"}
          aria-pressed={viewed}
          className={
            `flex ${TOGGLE_SIZE} items-center justify-center rounded-full border outline-none ` +
            (viewed ? "border-ok bg-ok text-bg" : "border-border-strong text-transparent opacity-0 group-hover:opacity-100 focus-visible:opacity-100")
          }
          onClick={() => onToggleViewed(node.path)}
        >
          {/* Unmarked, the check would be drawn transparent: one drawing less per row. */}
          {viewed && <Check className="size-3" strokeWidth={3} />}
        </button>
      </RowTip>
    </div>
  );
});
