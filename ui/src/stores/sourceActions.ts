// Flows that change what is reviewed: the header's source switch and the
// left pane's pickers.
import type { StoreApi, UseBoundStore } from "zustand";
import type { DiffSource, Refs } from "../backend/types";
import { rememberBaseBranch, resolveBaseBranch } from "./baseBranches";
import { useDiffStore, type DiffStoreState } from "./diffStore";
import { useRepoStore, type RepoStoreState } from "./repoStore";
import { failureText } from "./storage";

type Store<T> = UseBoundStore<StoreApi<T>>;

export interface SourceStores {
  diff: Store<DiffStoreState>;
  repo: Store<RepoStoreState>;
  resolveBase?: (root: string) => Promise<string | null>;
  rememberBase?: (root: string, base: string) => void;
}

export interface RangePair {
  base: string;
  head: string;
}

export function createSourceActions({ diff, repo, resolveBase = resolveBaseBranch, rememberBase = rememberBaseBranch }: SourceStores) {
  // Counts the reader's choices, so a base branch that resolves after a
  // later choice is dropped instead of undoing it.
  let choices = 0;
  const show = (source: DiffSource) => {
    choices++;
    return diff.getState().setSource(source);
  };

  return {
    /** The header's switch: each kind with the values its picker holds. */
    async chooseKind(kind: DiffSource["kind"], range: RangePair): Promise<void> {
      switch (kind) {
        case "workingTree":
          return show({ kind });
        case "commit":
          return show({ kind, rev: repo.getState().commits[0]?.id ?? "HEAD" });
        case "range":
          return show({ kind, ...range });
        case "branchVsBase": {
          const open = repo.getState().repo;
          if (!open) return;
          const asked = ++choices;
          // A failed detection leaves the choice to the reader, and says why under the picker.
          let base: string | null = null;
          let baseError: string | null = null;
          try {
            base = await resolveBase(open.root);
          } catch (err) {
            baseError = failureText(err);
          }
          if (asked !== choices || repo.getState().repo !== open) return;
          repo.setState({ baseError });
          return show({ kind, base });
        }
      }
    },

    chooseCommit: (id: string) => show({ kind: "commit", rev: id }),

    /** A picked end of the range; it is diffed at once while a range is on screen. */
    chooseRange(range: RangePair): Promise<void> {
      return diff.getState().source.kind === "range" ? show({ kind: "range", ...range }) : Promise.resolve();
    },

    /** The reader's base branch, kept for the repository. */
    chooseBase(base: string): Promise<void> {
      const open = repo.getState().repo;
      if (!open) return Promise.resolve();
      rememberBase(open.root, base);
      repo.setState({ baseError: null });
      return show({ kind: "branchVsBase", base });
    },

    /** Leaves the review for the home screen. */
    closeReview(): void {
      choices++;
      diff.getState().reset();
      repo.getState().closeRepo();
    },
  };
}

export const sourceActions = createSourceActions({ diff: useDiffStore, repo: useRepoStore });

/**
 * The pair the range pickers hold before the reader picks: the current
 * branch (or HEAD) as head, and the first other branch, else the first tag,
 * as base.
 */
export function defaultRange(refs: Refs | null, branch: string | null): RangePair {
  const head = branch ?? "HEAD";
  const base = refs?.branches.find((b) => b !== head) ?? refs?.tags[0] ?? head;
  return { base, head };
}
