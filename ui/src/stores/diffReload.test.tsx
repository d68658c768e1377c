import { memo, Profiler } from "react";
import { describe, expect, it, vi } from "vitest";
import { createMockBackend } from "../backend/mockIpc";
import { readAnswer } from "../backend/diffWire";
import type { Backend, DiffModel, FileDiff } from "../backend/types";
import { diffModel, fileDiff } from "../testing/diffModels";
import { liveRoot } from "../testing/liveRoot";
import { cut, lazyAnswer } from "../testing/wireAnswers";
import { createDiffStore } from "./diffStore";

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
});

describe("a reload of a diff handed over lazily", () => {
  // As the desktop bridge hands a diff over: each file's hunks are a text
  // parsed on first use, and equal texts tell the unchanged files.
  const lazily = (model: DiffModel) => (readAnswer(cut(lazyAnswer(model), 16)) as { value: DiffModel }).value;

  it("compares the texts and parses no file", async () => {
    const answers = [diffModel(paths.map((p) => fileDiff(p))), diffModel(paths.map((p, i) => fileDiff(p, i === 2 ? "changed" : "b")))].map(lazily);
    const backend: Backend = { ...createMockBackend({ instant: true }), workingTreeDiff: async () => answers.shift()! };
    const store = createDiffStore({ backend: async () => backend });
    store.getState().bindRepo("/r");
    await store.getState().loadDiff();
    const first = store.getState().diff!;
    const parse = vi.spyOn(JSON, "parse");
    await store.getState().loadDiff({ silent: true });
    const second = store.getState().diff!;
    expect(parse).not.toHaveBeenCalled();
    parse.mockRestore();
    expect(store.getState().error).toBeNull();
    expect(second.files.map((f, i) => f === first.files[i])).toEqual(paths.map((_, i) => i !== 2));
    expect(second.files[2].hunks[0].lines[2].content).toBe("changed");
  });
});
