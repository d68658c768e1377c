import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { anchorText, CommentComposer } from "./CommentComposer";

describe("comment composer", () => {
  it.each([
    [{ file: "a.ts", hunk: null, selection: null }, "a.ts"],
    [{ file: "a.ts", hunk: "@@ -1,2 +1,3 @@", selection: null }, "a.ts · @@ -1,2 +1,3 @@"],
    [{ file: "a.ts", hunk: "@@ -1 +1 @@", selection: "x = 1" }, "a.ts · @@ -1 +1 @@ · selected lines"],
    [{ file: "a.ts", hunk: null, selection: "x" }, "a.ts · selected lines"],
  ])("anchor %j reads %s", (anchor, text) => {
    expect(anchorText(anchor)).toBe(text);
  });

  it("opens as an empty comment whose submit button waits for text", () => {
    const html = renderToStaticMarkup(
      <CommentComposer
        anchor={{ file: "a.ts", hunk: "@@", selection: null }}
        draft={{ kind: "comment", body: "" }}
        onDraft={() => {}}
        onSubmit={() => {}}
        onCancel={() => {}}
      />,
    );
    expect(html).toContain('data-testid="comment-composer"');
    expect(html).toContain('name="comment-body"');
    expect(html).toContain('aria-label="Comment for the agent"');
    expect(html).toContain('placeholder="Leave a comment for the agent…"');
    expect(html).toMatch(/<button[^>]*aria-pressed="true"[^>]*>Comment<\/button>/);
    expect(html).toMatch(/<button[^>]*disabled=""[^>]*>Comment <kbd/);
  });
});
