import { memo, Profiler } from "react";
import { describe, expect, it } from "vitest";
import { createMockBackend } from "../backend/mockIpc";
import type { Backend, FileDiff } from "../backend/types";
import { diffModel, fileDiff } from "../testing/diffModels";
import { liveRoot } from "../testing/liveRoot";
import { createDiffStore, reuseUnchanged } from "./diffStore";

const paths = Array.from({ length: 6 }, (_, i) => `src/f${i}.ts`);

describe("a reload reuses what did not change", () => {
  it("re-renders only the file that changed, and nothing when none did", async () => {
    const answers = [
      diffModel(paths.map((p) => fileDiff(p))),
      diffModel(paths.map((p, i) => fileDiff(p, i === 3 ? "changed" : "b"))),
      diffModel(paths.map((p, i) => fileDiff(p, i === 3 ? "changed" : "b"))),
    ];
    const backend: Backend = { ...createMockBackend({ instant: true }), workingTreeDiff: async () => answers.shift()! };
    const store = createDiffStore({ backend: async () => backend });
    const renders = new Map<string, number>();
    const FileItem = memo(function FileItem({ file }: { file: FileDiff }) {
      renders.set(file.path, (renders.get(file.path) ?? 0) + 1);
      return <div>{file.hunks.flatMap((h) => h.lines.map((l) => l.content)).join("\n")}</div>;
    });
    let commits = 0;
    function Files() {
      const diff = store((s) => s.diff);
      return (
        <Profiler id="files" onRender={() => commits++}>
          {diff?.files.map((f) => (
            <FileItem key={f.path} file={f} />
          ))}
        </Profiler>
      );
    }
    const root = liveRoot();
    await root.render(<Files />);
    store.getState().bindRepo("/r");
    await root.act(() => store.getState().loadDiff());
    expect([...renders.values()]).toEqual(paths.map(() => 1));

    await root.act(() => store.getState().loadDiff({ silent: true }));
    expect(Object.fromEntries(renders)).toEqual(Object.fromEntries(paths.map((p, i) => [p, i === 3 ? 2 : 1])));

    const before = commits;
    const shown = store.getState().diff;
    await root.act(() => store.getState().loadDiff({ silent: true }));
    expect(store.getState().diff).toBe(shown);
    expect(commits).toBe(before);
    await root.unmount();
  });

  it.each<[string, Partial<FileDiff> | ((f: FileDiff) => void)]>([
    ["status", { status: "added" }],
    ["old path", { oldPath: "src/old.ts" }],
    ["language", { lang: "js" }],
    ["binary flag", { binary: true }],
    ["counts", { adds: 2 }],
    ["a hunk header", (f) => (f.hunks[0].header = "@@ -1,2 +1,3 @@")],
    ["a hunk start", (f) => (f.hunks[0].newStart = 4)],
    ["a line number", (f) => (f.hunks[0].lines[0].newNo = 7)],
    ["a line kind", (f) => (f.hunks[0].lines[0].kind = "add")],
    ["an emphasis span", (f) => (f.hunks[0].lines[2].emphasis = [{ start: 0, end: 2 }])],
    ["a line's emphasis", (f) => delete f.hunks[0].lines[1].emphasis],
    ["its line count", (f) => f.hunks[0].lines.push({ kind: "context", oldNo: 3, newNo: 3, content: "z" })],
    ["its hunks", { hunks: [] }],
  ])("a file differing in %s is taken from the new answer", (_what, change) => {
    const previous = diffModel([fileDiff("a.ts"), fileDiff("b.ts")]);
    const changed = typeof change === "function" ? fileDiff("b.ts") : fileDiff("b.ts", "b", change);
    if (typeof change === "function") change(changed);
    const next = reuseUnchanged(previous, diffModel([fileDiff("a.ts"), changed]));
    expect(next.files[0]).toBe(previous.files[0]);
    expect(next.files[1]).toBe(changed);
  });

  it("keeps the new order and totals, and reuses nothing without an earlier diff", () => {
    const previous = diffModel([fileDiff("a.ts"), fileDiff("b.ts")]);
    const swapped = reuseUnchanged(previous, diffModel([fileDiff("b.ts"), fileDiff("a.ts")]));
    expect(swapped).not.toBe(previous);
    expect(swapped.files).toEqual([previous.files[1], previous.files[0]]);
    expect(swapped.files[0]).toBe(previous.files[1]);
    const fewer = reuseUnchanged(previous, { ...diffModel([fileDiff("a.ts")]), totalAdds: 9 });
    expect(fewer.totalAdds).toBe(9);
    expect(fewer.files[0]).toBe(previous.files[0]);
    const fresh = diffModel([fileDiff("a.ts")]);
    expect(reuseUnchanged(null, fresh)).toBe(fresh);
  });
});
