import type { CSSProperties } from "react";
import type { DiffLine } from "../backend/types";
import { tokenizeLine } from "../highlight/highlighter";
import { cn } from "../lib/cn";
import { CodeLine } from "../review/diff/CodeLine";
import { useHighlightArrivals, useHighlightWarm } from "../review/diff/useHighlightWarm";

const SAMPLE_HEADER = "@@ -14,7 +14,8 @@ fn retry(opts)";

/** A small change to a retry loop: enough syntax and emphasis to judge a theme by. */
export const sampleHunk: DiffLine[] = [
  { kind: "context", oldNo: 14, newNo: 14, content: "  let attempt = 0;" },
  { kind: "context", oldNo: 15, newNo: 15, content: "  const max = opts.max ?? 3;" },
  { kind: "del", oldNo: 16, newNo: null, content: "  const delay = 200;", emphasis: [{ start: 16, end: 19 }] },
  { kind: "add", oldNo: null, newNo: 16, content: "  const delay = base * 2;", emphasis: [{ start: 16, end: 24 }] },
  { kind: "add", oldNo: null, newNo: 17, content: "  const jitter = rand(50);" },
  { kind: "context", oldNo: 17, newNo: 18, content: "  while (attempt < max) {" },
  { kind: "del", oldNo: 18, newNo: null, content: "    await sleep(delay);" },
  { kind: "context", oldNo: 19, newNo: 19, content: "    attempt += 1;" },
];

const rowBg = { context: undefined, add: "bg-add-bg", del: "bg-del-bg" };
const sign = { context: { text: " ", cls: "text-fg-faint" }, add: { text: "+", cls: "text-add-fg" }, del: { text: "-", cls: "text-del-fg" } };

export interface ThemePreviewProps {
  cssVars: Record<string, string>;
  shikiTheme: string;
  compact?: boolean;
  fileName?: string;
}

/** The sample hunk drawn in a theme of its own, whatever theme the page wears. */
export function ThemePreview({ cssVars, shikiTheme, compact = false, fileName = "retry.ts" }: ThemePreviewProps) {
  const warm = useHighlightWarm(shikiTheme, "ts");
  useHighlightArrivals();
  const vars = Object.fromEntries(Object.entries(cssVars).map(([k, v]) => ["--" + k, v])) as CSSProperties;
  return (
    <div className="overflow-hidden rounded-md border border-border bg-code-bg font-mono text-xs text-fg" style={vars} data-testid="theme-preview">
      {!compact && (
        <div className="flex items-center gap-2 border-b border-border bg-panel px-3 py-1.5">
          <span className="truncate text-fg">{fileName}</span>
          <span className="ml-auto text-ok">+3</span>
          <span className="text-danger">-2</span>
        </div>
      )}
      <div className="bg-hunk-bg px-3 py-1 text-hunk-fg whitespace-pre">{SAMPLE_HEADER}</div>
      {sampleHunk.map((line, i) => (
        <div key={i} className={cn("flex leading-5", rowBg[line.kind])} data-preview-line>
          <span className="w-8 shrink-0 pr-1 text-right text-line-no select-none">{line.oldNo ?? ""}</span>
          <span className="w-8 shrink-0 pr-1 text-right text-line-no select-none">{line.newNo ?? ""}</span>
          <span className={cn("w-4 shrink-0 text-center select-none", sign[line.kind].cls)}>{sign[line.kind].text}</span>
          <CodeLine line={line} tokens={warm ? tokenizeLine(shikiTheme, "ts", line.content) : undefined} wrap={false} />
        </div>
      ))}
    </div>
  );
}
