// Choosing a review source by its kind (header control or palette) and
// closing the repository: flows over the repository and diff stores.
import type { CommitInfo, DiffSource } from "../backend/types";
import { resolveBaseBranch } from "./baseBranches";
import { useDiffStore } from "./diffStore";
import { useRepoStore } from "./repoStore";

export type SourceKind = DiffSource["kind"];

export interface RangePair {
  base: string;
  head: string;
}

export interface SourceChoice {
  /** The commits the repository store has loaded, newest first. */
  commits: readonly CommitInfo[];
  /** The pair the range pickers hold. */
  range: RangePair;
  /** The repository's resolved base branch, asked for only when the kind needs it. */
  base: string | null;
}

/** Whether choosing `kind` needs the resolved base branch. */
export const needsBase = (kind: SourceKind, range: RangePair | null): boolean => kind === "branchVsBase" || (kind === "range" && range === null);

/** The source a choice of kind stands for. */
export function sourceForKind(kind: SourceKind, choice: SourceChoice): DiffSource {
  switch (kind) {
    case "workingTree":
      return { kind: "workingTree" };
    case "commit":
      return { kind: "commit", rev: choice.commits[0]?.id ?? "HEAD" };
    case "range":
      return { kind: "range", base: choice.range.base, head: choice.range.head };
    case "branchVsBase":
      return { kind: "branchVsBase", base: choice.base };
  }
}

/**
 * Sets the source of `kind` for the open repository. Without range pickers of
 * its own the caller may pass none: the current range is kept, else the base
 * branch (or HEAD) is compared with HEAD.
 */
export async function chooseSourceKind(kind: SourceKind, range: RangePair | null = null): Promise<void> {
  const { root, source } = useDiffStore.getState();
  if (root === null) return;
  const held = range ?? (source.kind === "range" ? { base: source.base, head: source.head } : null);
  const base = needsBase(kind, held) ? await resolveBaseBranch(root).catch(() => null) : null;
  if (useDiffStore.getState().root !== root) return;
  const choice = { commits: useRepoStore.getState().commits, range: held ?? { base: base ?? "HEAD", head: "HEAD" }, base };
  await useDiffStore.getState().setSource(sourceForKind(kind, choice));
}

/** Closes the open repository and its review: the home screen shows. */
export function closeRepository(): void {
  useDiffStore.getState().reset();
  useRepoStore.getState().closeRepo();
}
