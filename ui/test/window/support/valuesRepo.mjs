// The change the marks and composer journeys read in the window: src/values.ts
// with two hunks, and src/zeta.ts beside it.
import { makeRepo } from "./journey.mjs";

const lines = (n, word) => Array.from({ length: n }, (_, i) => `export const ${word}${i} = ${i};\n`).join("");
export const OLD = lines(40, "value");
// Two hunks: lines 4 to 6 rewritten and one added, and line 31 rewritten.
export const NEW = OLD.replace("value3 = 3", "value3 = 30")
  .replace("value4 = 4", "value4 = 40")
  .replace("value5 = 5;\n", "value5 = 50;\nexport const extra = 1;\n")
  .replace("value30 = 30", "value30 = 300");

/** A repository whose working tree holds the change. */
export const makeValuesRepo = () =>
  makeRepo({ "src/values.ts": OLD, "src/zeta.ts": "export const z = 1;\n" }, { "src/values.ts": NEW, "src/zeta.ts": "export const z = 2;\n" });
