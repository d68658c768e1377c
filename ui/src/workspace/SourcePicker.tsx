import { useState } from "react";
import type { DiffSource } from "../backend/types";
import { BaseBranchPicker } from "../review/header/BaseBranchPicker";
import { CommitList } from "../review/header/CommitList";
import { RangePickers } from "../review/header/RangePickers";
import { useDiffStore } from "../stores/diffStore";
import { useRepoStore } from "../stores/repoStore";
import { defaultRange, sourceActions, type RangePair } from "../stores/sourceActions";

/**
 * The range pickers' pair: that of the range on screen, so a range that
 * arrives from elsewhere is never replaced; else the reader's last pick; else
 * a default from the refs.
 */
export interface RangeChoice {
  pair: RangePair;
  pick: (end: keyof RangePair, name: string) => void;
}

export function useRangePair(): RangeChoice {
  const source = useDiffStore((s) => s.source);
  const refs = useRepoStore((s) => s.refs);
  const branch = useRepoStore((s) => s.repo?.branch ?? null);
  const [picked, setPicked] = useState<RangePair | null>(null);
  const pair = source.kind === "range" ? { base: source.base, head: source.head } : (picked ?? defaultRange(refs, branch));
  return {
    pair,
    pick(end, name) {
      const next = { ...pair, [end]: name };
      setPicked(next);
      void sourceActions.chooseRange(next);
    },
  };
}

/** Whether the file tree stands below the picker: not while a branch review lacks its base. */
export const treeShown = (source: DiffSource) => source.kind !== "branchVsBase" || source.base !== null;

/** The controls of the current source kind, at the top of the left pane. */
export function SourcePicker({ range }: { range: RangeChoice }) {
  const source = useDiffStore((s) => s.source);
  const refs = useRepoStore((s) => s.refs);
  const commits = useRepoStore((s) => s.commits);
  const commitsComplete = useRepoStore((s) => s.commitsComplete);
  const commitsError = useRepoStore((s) => s.commitsError);
  const refsError = useRepoStore((s) => s.refsError);
  const baseError = useRepoStore((s) => s.baseError);
  const retryRefs = () => void useRepoStore.getState().loadRefs();
  const branch = useRepoStore((s) => s.repo?.branch ?? null);
  switch (source.kind) {
    case "workingTree":
      return null;
    case "commit":
      return (
        <CommitList
          commits={commits}
          selectedRev={source.rev}
          onSelect={(id) => void sourceActions.chooseCommit(id)}
          complete={commitsComplete}
          onLoadMore={() => void useRepoStore.getState().loadMoreCommits()}
          error={commitsError}
          onRetry={() => void useRepoStore.getState().retryCommits()}
          className="hidden h-2/5 shrink-0 sm:flex"
        />
      );
    case "range":
      return (
        <RangePickers
          refs={refs}
          base={range.pair.base}
          head={range.pair.head}
          onBase={(n) => range.pick("base", n)}
          onHead={(n) => range.pick("head", n)}
          refsError={refsError}
          onRetryRefs={retryRefs}
        />
      );
    case "branchVsBase":
      return (
        <BaseBranchPicker
          refs={refs}
          base={source.base}
          branch={branch}
          onBase={(n) => void sourceActions.chooseBase(n)}
          refsError={refsError}
          onRetryRefs={retryRefs}
          baseError={baseError}
          onRetryBase={() => void sourceActions.chooseKind("branchVsBase", range.pair)}
        />
      );
  }
}
