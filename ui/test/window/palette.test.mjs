// The command palette and the shortcuts dialog in the real window, on a
// repository the test makes.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { paletteJourneys } from "../journeys/palette.mjs";
import { Keys, makeRepo, startJourney, windowMissing } from "./support/journey.mjs";
import { windowApp } from "./support/windowApp.mjs";

// Pointer actions at a point of the window, not an element click, which would
// wait for an overlay to go and aim at the element whatever covers it.
async function realClick(d, x, y) {
  const click = [
    { type: "pointerMove", origin: "viewport", x: Math.round(x), y: Math.round(y), duration: 0 },
    { type: "pointerDown", button: 0 },
    { type: "pointerUp", button: 0 },
  ];
  await d.cmd("POST", "/actions", { actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: click }] });
  await d.cmd("DELETE", "/actions");
}

describe("command palette in the window", { skip: windowMissing() ?? false }, () => {
  let j;
  let repo;
  let app;
  before(async () => {
    repo = makeRepo(
      { "src/app/main.ts": "export const a = 1;\n", "docs/update-notes/readme.md": "# Notes\n", "src/upd.ts": "export const u = 1;\n" },
      { "src/app/main.ts": "export const a = 2;\n", "docs/update-notes/readme.md": "# Notes\n\nMore.\n", "src/upd.ts": "export const u = 2;\n" },
    );
    j = await startJourney({ recent: [repo.dir] });
    app = windowApp(j);
    await j.openRecent(repo.name);
    await j.pickFile("src/app/main.ts");
    await j.waitForRows();
  });
  after(async () => {
    await j?.close();
    repo?.remove();
  });

  // A closing overlay fades out; while it does it must not swallow the next click.
  it("after Escape the very next real click on the header's palette button opens it", async () => {
    const d = j.driver;
    const paletteFocused = "return document.activeElement?.id === 'command-palette-input'";
    const button = '[aria-label="Open command palette"]';
    for (let round = 0; round < 3; round++) {
      await j.chord(Keys.Control, "k");
      await d.waitFor(() => d.execute(paletteFocused), "the palette");
      const [x, y] = await d.execute(
        "const r = document.querySelector(arguments[0]).getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];",
        [button],
      );
      await j.keys(Keys.Escape);
      await realClick(d, x, y);
      await d.waitFor(() => d.execute(paletteFocused), "the palette opened by the click", 5000);
      if (round === 0) await j.screenshot("palette-reopened-by-click");
      await j.keys(Keys.Escape);
      await d.waitFor(() => d.execute("return !document.querySelector('[cmdk-root]')"), "the palette closed");
    }
  });

  // The page keeps its pointer events under an open dialog: the overlay alone shields it.
  it("a real click on the file tree under the open palette closes it and opens no file", async () => {
    const d = j.driver;
    const shown = "return document.querySelector('[data-testid=\"diff-scroll\"]')?.getAttribute('data-file')";
    const before = await d.execute(shown);
    const [x, y] = await d.execute(
      "const r = document.querySelector('[data-path=\"src/upd.ts\"]').getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];",
    );
    await j.chord(Keys.Control, "k");
    await d.waitFor(() => d.execute("return document.activeElement?.id === 'command-palette-input'"), "the palette");
    await realClick(d, x, y);
    await d.waitFor(() => d.execute("return !document.querySelector('[cmdk-root]')"), "the palette closed by the click");
    await new Promise((r) => setTimeout(r, 300));
    assert.equal(await d.execute(shown), before);
  });

  for (const [title, journey] of paletteJourneys) {
    it(title, async () => {
      await journey(app, { other: { path: "src/upd.ts" } });
    });
  }
});
