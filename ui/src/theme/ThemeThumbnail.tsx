import type { CSSProperties } from "react";
import type { Theme } from "./themes";

type RowKind = "hunk" | "context" | "del" | "add";

// A hunk header, a context line, a deleted line, an added line and a context line.
const ROWS: ReadonlyArray<{ kind: RowKind; width: number }> = [
  { kind: "hunk", width: 42 },
  { kind: "context", width: 66 },
  { kind: "del", width: 54 },
  { kind: "add", width: 78 },
  { kind: "context", width: 48 },
];

const rowBg: Record<RowKind, string | undefined> = { hunk: "var(--hunk-bg)", context: undefined, del: "var(--del-bg)", add: "var(--add-bg)" };
const mix = (color: string, percent: number) => `color-mix(in srgb, ${color} ${percent}%, transparent)`;
const barColor: Record<RowKind, string> = {
  hunk: mix("var(--hunk-fg)", 80),
  context: mix("var(--fg-muted)", 55),
  del: mix("var(--del-fg)", 80),
  add: mix("var(--add-fg)", 80),
};
const marker: Partial<Record<RowKind, string>> = { del: "var(--del-fg)", add: "var(--add-fg)" };

/** A tiny diff drawn in `theme`'s own colours, whatever theme the page wears. */
export function ThemeThumbnail({ theme }: { theme: Theme }) {
  // The theme's variables are set on the drawing itself, so it never takes the page's.
  const vars = Object.fromEntries(Object.entries(theme.cssVars).map(([k, v]) => ["--" + k, v])) as CSSProperties;
  return (
    <div className="flex flex-col py-1.5" style={{ ...vars, background: "var(--code-bg)" }} aria-hidden data-testid="theme-thumbnail">
      {ROWS.map((row, i) => (
        <div key={i} className="flex h-[9px] items-center gap-1" style={{ background: rowBg[row.kind] }}>
          <span className="h-full w-[13px] shrink-0" style={{ background: mix("var(--line-no)", 22) }} />
          <span className="size-[3px] shrink-0" style={{ background: marker[row.kind] }} />
          <span className="h-[3px] rounded-full" style={{ width: `${row.width}%`, background: barColor[row.kind] }} />
        </div>
      ))}
    </div>
  );
}
