// Onboarding, the welcome screen and the shell in Chromium against the fake back end.
import { after, before, describe, it } from "node:test";
import { flagsOverPaletteJourney, shellJourneys } from "../journeys/shell.mjs";
import {
  brandUnderFlagsJourney,
  focusedEnterJourney,
  narrowHintsJourney,
  nvimTileJourney,
  onboardingJourney,
  refusedJourney,
  welcomeJourneys,
} from "../journeys/welcome.mjs";
import { chromiumMissing } from "./support/chromium.mjs";
import { openFakePage } from "./support/fakeReview.mjs";

const REFUSED = "/Users/demo/Downloads/";
// The fake's recent list: tavro (dirty, 3 ahead), api-gateway (1 ahead),
// design-system (clean), ml-pipeline (dirty), dotfiles (clean).
const fixture = {
  recents: { names: ["tavro", "api-gateway", "ml-pipeline", "design-system", "dotfiles"], divider: 3 },
  open: { key: "2", name: "api-gateway" },
  picked: { name: "tavro" },
  refused: { text: `Could not open ${REFUSED}: not a git repository` },
  nvim: { pick: "kanagawa" },
};

/** Runs `journeys` one after another on one page that `open` gives. */
function onOnePage(title, open, journeys) {
  describe(title, { skip: chromiumMissing() ?? false }, () => {
    let opened;
    before(async () => {
      opened = await open();
    });
    after(() => opened?.close());
    for (const [name, journey] of journeys) {
      it(name, async () => {
        await journey(opened.app, fixture);
        if (opened.errors.length) throw new Error(`page errors: ${opened.errors.join("; ")}`);
      });
    }
  });
}

onOnePage("first start in Chromium", () => openFakePage({ instant: true }, {}), [onboardingJourney]);
onOnePage("the brand step under the flags dialog in Chromium", () => openFakePage({ instant: true }, {}), [brandUnderFlagsJourney]);
onOnePage("a first start that imports a Neovim theme in Chromium", () => openFakePage({ instant: true }, {}), [nvimTileJourney]);
onOnePage("welcome screen in Chromium", () => openFakePage({ instant: true }), [
  ...welcomeJourneys,
  focusedEnterJourney,
  narrowHintsJourney,
  ...shellJourneys,
  flagsOverPaletteJourney,
]);
onOnePage("a refused folder in Chromium", () => openFakePage({ instant: true, pickedFolder: REFUSED, notRepositories: [REFUSED] }), [refusedJourney]);
