import { memo } from "react";
import type { DiffLine } from "../../backend/types";
import { colorClass } from "../../highlight/colorClass";
import { splitEmphasis, type CodeSegment, type CodeToken } from "../../highlight/splitEmphasis";

const emphasisClass = { context: undefined, add: "rounded-[2px] bg-add-bg-strong", del: "rounded-[2px] bg-del-bg-strong" };

// A plain function, not a component: a line can hold dozens of pieces.
function piece(s: CodeSegment, key: number, emphasis: string | undefined) {
  const colour = s.color === undefined ? undefined : colorClass(s.color);
  const className = s.emphasis && emphasis ? (colour ? `${colour} ${emphasis}` : emphasis) : colour;
  // A colour that is no hex value (an imported theme's) keeps a style of its own.
  const style = s.color !== undefined && colour === undefined ? { color: s.color } : undefined;
  return (
    <span key={key} style={style} className={className}>
      {s.text}
    </span>
  );
}

const codeClass = { nowrap: "min-w-0 whitespace-pre", wrap: "min-w-0 flex-1 whitespace-pre-wrap break-all pr-2" };

export interface CodeLineProps {
  line: DiffLine;
  /** The line's syntax tokens, or none to draw it in the default code colour. */
  tokens?: CodeToken[];
  wrap: boolean;
}

/** One line's code: its tokens in their colours, the changed words on the strong add or delete colour. */
export const CodeLine = memo(function CodeLine({ line, tokens, wrap }: CodeLineProps) {
  const className = wrap ? codeClass.wrap : codeClass.nowrap;
  // An empty line still holds its row's height; like any line, its code is a list of pieces.
  if (line.content === "")
    return (
      <span className={className} data-code>
        <span>{"\u200b"}</span>
      </span>
    );
  const emphasis = emphasisClass[line.kind];
  return (
    <span className={className} data-code>
      {splitEmphasis(line.content, tokens, line.emphasis).map((s, i) => piece(s, i, emphasis))}
    </span>
  );
});
