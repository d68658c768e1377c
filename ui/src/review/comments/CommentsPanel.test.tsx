import * as Tooltip from "@radix-ui/react-tooltip";
import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import type { LocalComment } from "../../stores/commentsStore";
import { CommentsPanel, deliveryDot, OFFLINE_TEXT, ReplyMarkdown, type CommentsPanelProps } from "./CommentsPanel";

let seq = 0;
const entry = (over: Partial<LocalComment> = {}): LocalComment => ({
  id: `c-${++seq}`,
  messageId: null,
  file: "src/a.ts",
  hunk: "@@ -1,3 +1,4 @@",
  selection: null,
  kind: "comment",
  body: "Please rename this.",
  sent: false,
  ack: null,
  ackDetail: null,
  ackAt: null,
  createdAt: 1000 + seq,
  ...over,
});
const queued = (n: number) => Array.from({ length: n }, () => entry());
const sent = (n: number) => Array.from({ length: n }, () => entry({ sent: true, messageId: `m-${seq}` }));
const note = () => entry({ kind: "note", body: "remember this" });

const noop = () => {};
function render(over: Partial<CommentsPanelProps>) {
  const props: CommentsPanelProps = {
    comments: [],
    agents: [],
    agentOffline: false,
    onClose: noop,
    onOpenSettings: noop,
    onSelect: noop,
    onSend: noop,
    onRemove: noop,
    onSendAll: noop,
    ...over,
  };
  return renderToStaticMarkup(
    <Tooltip.Provider>
      <CommentsPanel {...props} />
    </Tooltip.Provider>,
  );
}
/** The text of the page with tags removed, entities decoded. */
const text = (html: string) =>
  html
    .replace(/<\/?kbd[^>]*>/g, "")
    .replace(/<[^>]+>/g, " ")
    .replace(/&amp;/g, "&")
    .replace(/&quot;/g, '"')
    .replace(/\s+/g, " ");

describe("comments pane", () => {
  it.each([
    ["three queued, none sent", [...queued(3)], false, "3 needs delivery · 0 sent", "Send 3 to agent"],
    ["three queued after a 0 answer", [...queued(3)], true, "3 needs delivery · 0 sent", "Retry delivery 3 to agent"],
    ["one queued, two sent, a note", [...queued(1), ...sent(2), note()], false, "1 needs delivery · 2 sent", "Send 1 to agent"],
    ["all sent", [...sent(2)], false, "2 sent", null],
    ["notes only", [note(), note()], false, "0 sent", null],
  ])("%s: header and button", (_name, comments, agentOffline, header, button) => {
    const out = text(render({ comments, agentOffline }));
    expect(out).toContain(`Comments ${header} `);
    if (button) expect(out).toContain(button);
    else expect(out).not.toMatch(/to agent/);
    expect(out.includes(OFFLINE_TEXT)).toBe(agentOffline);
  });

  it("an empty list shows how to start, with the configured agents or the way to set them up", () => {
    const html = render({});
    expect(html).toContain('aria-label="Close comments"');
    const bare = text(html);
    expect(bare).not.toContain("sent");
    expect(bare).toContain("No comments yet.");
    expect(bare).toContain("Set up Claude Code or Codex before comments can be delivered to an agent.");
    expect(bare).toContain("Set up agents in Settings");
    expect(bare).toContain("Then select a hunk and press c.");

    const agents = render({
      agents: [
        { name: "Claude Code", command: "/tavro-review" },
        { name: "Codex", command: "$tavro" },
      ],
    });
    expect(text(agents)).toContain("Open this review from: Claude Code /tavro-review Codex $tavro");
    expect(agents).toMatch(/<kbd[^>]*>\/tavro-review<\/kbd>/);
    expect(agents).not.toContain("Set up agents in Settings");
  });

  it.each([
    [{ sent: false }, "Needs delivery", "bg-warn/80"],
    [{ sent: false, ack: "completed" as const }, "Needs delivery", "bg-warn/80"],
    [{ sent: true }, "Sent", "bg-fg-faint"],
    [{ sent: true, ack: "received" as const }, "Seen", "bg-accent/80"],
    [{ sent: true, ack: "working" as const }, "Working", "bg-warn/80"],
    [{ sent: true, ack: "completed" as const }, "Done", "bg-ok/80"],
    [{ sent: true, ack: "error" as const }, "Blocked", "bg-danger"],
    // The inbox passes its stored reply text on unchecked.
    [{ sent: true, ack: "toString" as never }, "Sent", "bg-fg-faint"],
  ])("delivery dot of %o is %s", (over, label, colour) => {
    expect(deliveryDot(entry(over))).toEqual({ label, colour });
    expect(render({ comments: [entry(over)] })).toMatch(new RegExp(`role="img" aria-label="${label}" class="[^"]*${colour.replace("/", "\\/")}`));
  });

  it("offers retry only for unsent comments and delete for every unsent entry; a note is private", () => {
    const out = render({ comments: [entry({ body: "q" }), entry({ body: "s", sent: true }), note()] });
    expect(out.match(/aria-label="Retry delivery for this comment"/g)).toHaveLength(1);
    expect(out.match(/aria-label="Delete this comment"/g)).toHaveLength(2);
    expect(text(out)).toMatch(/Note @@ -1,3 \+1,4 @@ Private remember this/);
  });

  it("offers neither retry nor delete for a comment whose delivery is under way", () => {
    const going = entry({ body: "on its way" });
    const out = render({ comments: [going, entry({ body: "waiting" })], delivering: new Set([going.id]) });
    expect(out.match(/aria-label="Retry delivery for this comment"/g)).toHaveLength(1);
    expect(out.match(/aria-label="Delete this comment"/g)).toHaveLength(1);
  });

  it("groups by file in the order of each file's earliest entry, entries by creation time", () => {
    const comments = [
      entry({ file: "b.ts", body: "b-late", createdAt: 30 }),
      entry({ file: "a.ts", body: "a-only", createdAt: 20 }),
      entry({ file: "b.ts", body: "b-early", createdAt: 10, selection: "const x = 1;" }),
    ];
    const out = text(render({ comments }));
    expect(out.indexOf("b.ts")).toBeLessThan(out.indexOf("a.ts"));
    expect(out.indexOf("b-early")).toBeLessThan(out.indexOf("b-late"));
    expect(out.indexOf("b-late")).toBeLessThan(out.indexOf("a-only"));
    expect(out).toContain("b-early const x = 1;");
  });

  it("shows the agent's answer with its age, only when there is a detail", () => {
    const now = Date.now();
    const out = render({
      comments: [
        entry({ sent: true, ack: "completed", ackDetail: "Renamed it.", ackAt: now - 5 * 60_000 }),
        entry({ sent: true, ack: "working", ackDetail: null, ackAt: now }),
      ],
    });
    expect(out.match(/role="status" aria-label="Agent response"/g)).toHaveLength(1);
    expect(text(out)).toContain("agent 5m Renamed it.");
  });
});

describe("agent reply Markdown", () => {
  const md = (source: string) => renderToStaticMarkup(<ReplyMarkdown text={source} />);

  it("draws GitHub-flavoured Markdown", () => {
    const out = md("# Title\n\n## Sub\n\n- one\n- [x] two\n\n1. first\n\n~~old~~ `code`\n\n```ts\nconst a = 1;\n```\n\n| a | b |\n|---|---|\n| 1 | 2 |\n");
    expect(out).toMatch(/<h1[^>]*text-\[12\.5px\][^>]*>Title<\/h1>/);
    expect(out).toMatch(/<h2[^>]*text-\[12px\][^>]*>Sub<\/h2>/);
    expect(out).toMatch(/<ul class="list-disc[^"]*">\s*<li>one<\/li>/);
    expect(out).toMatch(/<input type="checkbox" disabled="" checked=""\/> two/);
    expect(out).toMatch(/<ol class="list-decimal[^"]*">\s*<li>first<\/li>/);
    expect(out).toContain("<del>old</del>");
    expect(out).toMatch(/<pre class="overflow-x-auto[^"]*"><code class="[^"]*language-ts[^"]*">const a = 1;\n<\/code><\/pre>/);
    expect(out).toMatch(/<div class="overflow-x-auto"><table[^>]*><thead><tr><th[^>]*>a<\/th>/);
  });

  it.each([
    ["a script tag", "Hi <script>alert(1)</script> there", /<script/],
    ["an inline element with a handler", 'x <b onclick="steal()">bold</b> y', /<b[ >]|onclick/],
    ["a block of HTML", '<div style="position:fixed">cover</div>', /<div style|position:fixed/],
    ["an iframe", '<iframe src="https://evil.example/"></iframe>', /iframe|evil/],
  ])("leaves out raw HTML: %s", (_name, source, forbidden) => {
    expect(md(source)).not.toMatch(forbidden);
  });

  it.each([
    ["a link", "See [the docs](https://example.com/docs).", "the docs"],
    ["an autolink", "Go to https://example.com/x now", "https://example.com/x"],
    ["a script link", "[click](javascript:alert(1))", "click"],
    ["a reference link", "[ref][1]\n\n[1]: https://example.com/ref", "ref"],
  ])("draws %s as text that cannot be followed", (_name, source, label) => {
    const out = md(source);
    expect(out).not.toMatch(/<a[ >]|href=/);
    expect(out).toContain(`<span class="text-accent underline underline-offset-2">${label}</span>`);
  });

  it.each([
    ["with alternative text", "![a diagram](https://tracker.example/p.png)", '<span class="text-fg-faint">[a diagram]</span>'],
    ["without alternative text", "before ![](https://tracker.example/p.png) after", "before  after"],
    ["by reference", "![logo][l]\n\n[l]: https://tracker.example/l.png", '<span class="text-fg-faint">[logo]</span>'],
  ])("never draws an image %s", (_name, source, shown) => {
    const out = md(source);
    expect(out).not.toMatch(/<img|tracker\.example/);
    expect(out).toContain(shown);
  });
});
