// Properties of the built chunks that a plain browser would not show.
import assert from "node:assert/strict";
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { it } from "node:test";
import { ensureBuilt } from "./support/build.mjs";

it("no chunk imports the highlighter worker's entry", () => {
  // WebKit evaluates a module worker's script again when a chunk imports it,
  // and that copy takes over the worker's messages with an empty highlighter.
  const assets = join(ensureBuilt(), "assets");
  const chunks = readdirSync(assets).filter((f) => f.endsWith(".js"));
  const entry = chunks.find((f) => f.startsWith("highlight.worker-"));
  assert.ok(entry, "the worker chunk exists");
  const importers = chunks.filter((f) =>
    new RegExp(`(from|import)\\s*\\(?\\s*["'\`]\\./${entry.replace(/[.$]/g, "\\$&")}`).test(readFileSync(join(assets, f), "utf8")),
  );
  assert.deepEqual(importers, []);
});
