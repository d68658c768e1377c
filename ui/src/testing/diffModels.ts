// Small diff models for tests: one two-line hunk per file, its added line `text`.
import type { DiffModel, FileDiff } from "../backend/types";

export const fileDiff = (path: string, text = "b", over: Partial<FileDiff> = {}): FileDiff => ({
  path,
  oldPath: null,
  status: "modified",
  binary: false,
  lang: "ts",
  adds: 1,
  dels: 1,
  hunks: [
    {
      header: "@@ -1,2 +1,2 @@",
      oldStart: 1,
      oldLines: 2,
      newStart: 1,
      newLines: 2,
      lines: [
        { kind: "context", oldNo: 1, newNo: 1, content: "a" },
        { kind: "del", oldNo: 2, newNo: null, content: "x", emphasis: [{ start: 0, end: 1 }] },
        { kind: "add", oldNo: null, newNo: 2, content: text, emphasis: [{ start: 0, end: 1 }] },
      ],
    },
  ],
  ...over,
});

export const diffModel = (files: FileDiff[]): DiffModel => ({ files, totalAdds: files.length, totalDels: files.length });
