// The review's layers and focus in the real window, on a repository the test
// makes: the shared journeys, then what only the window has (its title bars).
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { layerJourneys } from "../journeys/layers.mjs";
import { waitFor } from "../journeys/diff.mjs";
import { Keys, startJourney, windowMissing } from "./support/journey.mjs";
import { makeValuesRepo } from "./support/valuesRepo.mjs";
import { windowApp } from "./support/windowApp.mjs";

const BRANCH = "agent/add-retry-backoff-to-the-poller";

// Presses at a point of the window, as a user's double click does.
async function pressTwice(d, x, y) {
  const at = { type: "pointerMove", origin: "viewport", x: Math.round(x), y: Math.round(y), duration: 0 };
  const press = [
    { type: "pointerDown", button: 0 },
    { type: "pointerUp", button: 0 },
  ];
  await d.cmd("POST", "/actions", {
    actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [at, ...press, { type: "pause", duration: 60 }, ...press] }],
  });
  await d.cmd("DELETE", "/actions");
}

describe("layers and focus in the window", { skip: windowMissing() ?? false }, () => {
  let j;
  let repo;
  let app;
  before(async () => {
    repo = makeValuesRepo();
    repo.git("checkout", "-q", "-b", BRANCH);
    j = await startJourney({ recent: [repo.dir] });
    app = windowApp(j);
    await j.openRecent(repo.name);
    await j.pickFile("src/values.ts");
    await j.waitForRows();
  });
  after(async () => {
    await j?.close();
    repo?.remove();
  });

  const fixture = () => ({
    file: { path: "src/values.ts" },
    other: { path: "src/zeta.ts" },
    query: "value4",
    reopen: () => j.openRecent(repo.name),
  });

  for (const [title, journey] of layerJourneys) {
    it(title, async () => {
      await journey(app, fixture());
    });
  }

  it("a long head ref in the range pickers ends in an ellipsis before the chevron", async () => {
    await app.click('[aria-label="Diff source"] [role="radio"][data-value="range"]');
    const head = await waitFor(
      app,
      "the head picker",
      (b) => {
        const trigger = document.querySelector('[aria-label="Head"]');
        const text = trigger?.querySelector(".truncate");
        if (!text || text.textContent !== b) return null;
        const box = trigger.getBoundingClientRect();
        const chevron = trigger.querySelector("svg.lucide-chevron-down").getBoundingClientRect();
        return { clipped: text.scrollWidth > text.clientWidth, ellipsis: getComputedStyle(text).textOverflow, chevronInside: chevron.right <= box.right };
      },
      BRANCH,
    );
    assert.deepEqual(head, { clipped: true, ellipsis: "ellipsis", chevronInside: true });
    await j.screenshot("layers-head-ref");
    await app.click('[aria-label="Diff source"] [role="radio"][data-value="workingTree"]');
    await j.pickFile("src/values.ts");
    await j.waitForRows();
  });

  // The window's own commands are recorded and kept from the program: under
  // Xvfb there is no window manager to move or maximise the window.
  it("a double click on the palette's dim over the header does not maximise; one on the header itself does", async () => {
    const d = j.driver;
    await d.execute(`window.__windowCommands = [];
      window.addEventListener('tavro:ipc-request', (event) => {
        const detail = String(event.detail);
        const cmd = JSON.parse(detail.slice(detail.indexOf(' ') + 1)).cmd;
        if (!cmd.startsWith('plugin:window|')) return;
        window.__windowCommands.push(cmd);
        event.stopImmediatePropagation();
      }, true);`);
    const [x, y] = await d.execute(
      "const r = document.querySelector('[data-testid=\"workspace-header\"] > div[data-tavro-drag-region]').getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];",
    );
    const maximises = async () => (await d.execute("return window.__windowCommands")).filter((c) => c === "plugin:window|internal_toggle_maximize").length;

    await j.chord(Keys.Control, "k");
    await d.waitFor(() => d.execute("return document.activeElement?.id === 'command-palette-input'"), "the palette");
    await pressTwice(d, x, y);
    await d.waitFor(() => d.execute("return !document.querySelector('[cmdk-root]')"), "the palette closed by the press");
    await new Promise((r) => setTimeout(r, 300));
    assert.equal(await maximises(), 0, `commands ${JSON.stringify(await d.execute("return window.__windowCommands"))}`);

    await new Promise((r) => setTimeout(r, 600));
    await pressTwice(d, x, y);
    await d.waitFor(async () => (await maximises()) === 1, "one maximise");
  });
});
