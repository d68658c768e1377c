// The agent setup cards in Chromium against the fake back end.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { agentJourneys, foreignSkillJourneys, missingClaudeJourneys } from "../journeys/agents.mjs";
import { chromiumMissing } from "./support/chromium.mjs";
import { openFakeReview } from "./support/fakeReview.mjs";

const skip = chromiumMissing() ?? false;
const SKILL = "/Users/demo/.claude/skills/tavro-review/SKILL.md";

/** Opens a review with the fake's agents in `agents`; window.open and confirm are recorded. */
function agentsSuite(name, agents, journeys, extra = {}) {
  describe(name, { skip }, () => {
    let review;
    const asked = [];
    const answers = ["cancel", "ok"];
    before(async () => {
      review = await openFakeReview({ agents });
      review.page.on("dialog", (d) => {
        asked.push(d.message());
        return answers.shift() === "ok" ? d.accept() : d.dismiss();
      });
      await review.page.evaluate(() => {
        window.__opened = [];
        window.open = (url) => (window.__opened.push(String(url)), null);
      });
    });
    after(() => review?.close());

    const fixture = {
      claude: { version: "2.1.177 (Claude Code)" },
      codex: { version: "codex-cli 0.146.0" },
      sidecar: "/Applications/Tavro.app/Contents/MacOS/tavro-mcp",
      failCodex: (text) =>
        review.app.run((t) => {
          const o = window.__TAVRO_FAKE__;
          o.agents = { ...o.agents, codexFailure: t ?? undefined };
        }, text),
      opened: () => review.page.evaluate(() => window.__opened),
      check: (step) => extra.check?.(step, asked),
    };
    for (const [title, journey] of journeys) {
      it(title, async () => {
        await journey(review.app, fixture);
        if (review.errors.length) throw new Error(`page errors: ${review.errors.join("; ")}`);
      });
    }
  });
}

agentsSuite("agent setup in Chromium", {}, agentJourneys);
agentsSuite("a foreign Claude Code skill in Chromium", { skill: "foreign" }, foreignSkillJourneys, {
  check(step, asked) {
    const question = `Back up ${SKILL} without overwriting any existing backup, then install Tavro's skill?`;
    assert.deepEqual(asked, step === "foreign kept" ? [question] : [question, question]);
  },
});
agentsSuite("Claude Code missing in Chromium", { claudeInstalled: false }, missingClaudeJourneys);
