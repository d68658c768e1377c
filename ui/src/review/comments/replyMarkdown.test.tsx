import * as Tooltip from "@radix-ui/react-tooltip";
import { describe, expect, it, vi } from "vitest";
import type { LocalComment } from "../../stores/commentsStore";
import { liveRoot } from "../../testing/liveRoot";
import { CommentsPanel, type CommentsPanelProps } from "./CommentsPanel";

// Each parse of a reply builds a processor with the GFM plugin: counting its calls counts parses.
const parses = vi.hoisted(() => ({ count: 0 }));
vi.mock("remark-gfm", async (actual) => {
  const real = ((await actual()) as { default: (...args: unknown[]) => unknown }).default;
  return {
    default: function (this: unknown, ...args: unknown[]) {
      parses.count++;
      return real.apply(this, args);
    },
  };
});

const replied = (i: number): LocalComment => ({
  id: `c-${i}`,
  messageId: `m-${i}`,
  file: "src/a.ts",
  hunk: "@@ -1,3 +1,4 @@",
  selection: null,
  kind: "comment",
  body: `Comment ${i}`,
  sent: true,
  ack: "completed",
  ackDetail: `Done: **renamed** \`value${i}\` in [the file](https://example.com/${i}).\n\n- one\n- two`,
  ackAt: 1000,
  createdAt: 1000 + i,
});

describe("the comments pane's replies", () => {
  it("are parsed once, not at every redraw of the pane", { timeout: 30_000 }, async () => {
    const noop = () => {};
    const comments = Array.from({ length: 40 }, (_, i) => replied(i));
    const props: CommentsPanelProps = {
      comments,
      agents: [],
      agentOffline: false,
      onClose: noop,
      onOpenSettings: noop,
      onSelect: noop,
      onSend: noop,
      onRemove: noop,
      onSendAll: noop,
    };
    const root = liveRoot();
    const draw = (over: Partial<CommentsPanelProps>) =>
      root.render(
        <Tooltip.Provider>
          <CommentsPanel {...props} {...over} />
        </Tooltip.Provider>,
      );
    await draw({});
    expect(parses.count).toBe(40);
    // The workspace redraws the pane with new handlers (as on a key press): nothing is parsed again.
    for (let i = 0; i < 5; i++) await draw({ onSelect: () => {} });
    expect(parses.count).toBe(40);
    // A reply that changes is parsed again, alone.
    await draw({ comments: comments.map((c, i) => (i === 7 ? { ...c, ackDetail: "Changed **again**." } : c)) });
    expect(parses.count).toBe(41);
    await root.unmount();
  });
});
