import { describe, expect, it } from "vitest";
import { demoImportedTheme } from "../backend/mockData";
import type { Backend, ImportedTheme } from "../backend/types";
import { deferred, type Deferred } from "../testing/deferred";
import { createImporterStore, IMPORT_FAILED } from "./importer";

/** A back end whose Neovim answers the test settles by hand, one import at a time. */
function nvimBackend(detect: () => Promise<string | null>, list: () => Promise<string[]> = async () => ["a", "b"]) {
  const imports: Array<{ name: string; answer: Deferred<ImportedTheme> }> = [];
  const api = {
    detectNvim: detect,
    listNvimColorschemes: list,
    importNvimTheme(name: string) {
      const answer = deferred<ImportedTheme>();
      imports.push({ name, answer });
      return answer.promise;
    },
  } as unknown as Backend;
  const registered: string[] = [];
  const store = createImporterStore(
    async () => api,
    (name) => registered.push(name),
  );
  return { store, imports, registered };
}

describe("Neovim importer", () => {
  it.each([
    ["no Neovim", async () => null, async () => ["x"], { kind: "missing" }],
    ["Neovim with schemes", async () => "NVIM v0.10.3", async () => ["a", "b"], { kind: "found", version: "NVIM v0.10.3", schemes: ["a", "b"] }],
    ["a list that fails", async () => "NVIM v0.9.0", () => Promise.reject("nvim timed out"), { kind: "found", version: "NVIM v0.9.0", schemes: [] }],
  ])("detects %s", async (_what, detect, list, want) => {
    const { store } = nvimBackend(detect, list);
    expect(store.getState().detection).toEqual({ kind: "checking" });
    await store.getState().detect();
    expect(store.getState().detection).toEqual(want);
  });

  it("shows only the latest scheme, even when the first answer arrives last", async () => {
    const { store, imports, registered } = nvimBackend(async () => "NVIM");
    const first = store.getState().choose("everforest");
    const second = store.getState().choose("kanagawa");
    await Promise.resolve();
    await Promise.resolve();
    expect(imports.map((i) => i.name)).toEqual(["everforest", "kanagawa"]);

    imports[1].answer.resolve(demoImportedTheme("kanagawa", "kanagawa"));
    await second;
    expect(store.getState()).toMatchObject({ selected: "kanagawa", importing: false });
    expect(store.getState().theme?.name).toBe("kanagawa");

    imports[0].answer.resolve(demoImportedTheme("everforest", "everforest"));
    await first;
    expect(store.getState().theme?.name).toBe("kanagawa");
    expect(registered).toEqual(["nvim:kanagawa#preview"]);
  });

  it("asks Neovim once per showing, however often the showing asks", async () => {
    let asked = 0;
    const { store } = nvimBackend(async () => (asked++, "NVIM v0.10.3"));
    await Promise.all([store.getState().detect(), store.getState().detect()]);
    await store.getState().detect();
    expect(asked).toBe(1);
  });

  it("a shown preview cannot be confirmed while the next scheme imports, and never under a stored theme's name", async () => {
    const { store, imports, registered } = nvimBackend(async () => "NVIM");
    const first = store.getState().choose("a");
    await Promise.resolve();
    await Promise.resolve();
    imports[0].answer.resolve(demoImportedTheme("kanagawa", "a"));
    await first;
    expect(store.getState().theme?.name).toBe("a");
    void store.getState().choose("b");
    expect(store.getState()).toMatchObject({ theme: null, importing: true, selected: "b" });
    expect(registered.every((name) => name.endsWith("#preview"))).toBe(true);
  });

  it("keeps importing while a newer attempt runs, whatever the older one does", async () => {
    const { store, imports } = nvimBackend(async () => "NVIM");
    const first = store.getState().choose("a");
    void store.getState().choose("b");
    await Promise.resolve();
    await Promise.resolve();
    imports[0].answer.reject("colorscheme a did not load");
    await first;
    expect(store.getState()).toMatchObject({ selected: "b", importing: true, error: null });
  });

  it.each([
    ["the back end's plain text", 'colorscheme nope did not load (nvim reports "default").', IMPORT_FAILED],
    ["an error object", new Error("highlighter worker failed"), "highlighter worker failed"],
  ])("a failed import shows %s as its error and clears the preview", async (_what, failure, shown) => {
    const { store, imports } = nvimBackend(async () => "NVIM");
    const ok = store.getState().choose("a");
    await Promise.resolve();
    await Promise.resolve();
    imports[0].answer.resolve(demoImportedTheme("kanagawa", "a"));
    await ok;
    const bad = store.getState().choose("b");
    await Promise.resolve();
    await Promise.resolve();
    imports[1].answer.reject(failure);
    await bad;
    expect(store.getState()).toMatchObject({ error: shown, theme: null, importing: false, selected: "b" });
  });
});
