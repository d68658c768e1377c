import { memo, useCallback, useMemo, useRef, useState } from "react";
import { Measured } from "../app/benchProbe";
import type { DiffSource, Refs } from "../backend/types";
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
export function rangePairOf(source: DiffSource, refs: Refs | null, branch: string | null, picked: RangePair | null): RangePair {
  return source.kind === "range" ? { base: source.base, head: source.head } : (picked ?? defaultRange(refs, branch));
}

/** The reader's picks of the range's ends; the pair is read from the stores when asked, so holding it redraws nothing. */
export interface RangeChoice {
  picked: RangePair | null;
  pick(pair: RangePair): void;
  /** The pair as it stands now, for a switch to the range. */
  now(): RangePair;
}

export function useRangeChoice(): RangeChoice {
  const [picked, setPicked] = useState<RangePair | null>(null);
  const latest = useRef<RangePair | null>(null);
  const pick = useCallback((pair: RangePair) => {
    latest.current = pair;
    setPicked(pair);
    void sourceActions.chooseRange(pair);
  }, []);
  const now = useCallback(() => {
    const repo = useRepoStore.getState();
    return rangePairOf(useDiffStore.getState().source, repo.refs, repo.repo?.branch ?? null, latest.current);
  }, []);
  return useMemo(() => ({ picked, pick, now }), [picked, pick, now]);
}

/** Whether the file tree stands below the picker: not while a branch review lacks its base. */
export const treeShown = (source: DiffSource) => source.kind !== "branchVsBase" || source.base !== null;

/** The controls of the current source kind, at the top of the left pane; each reads only what it shows. */
export const SourcePicker = memo(function SourcePicker({ range }: { range: RangeChoice }) {
  const source = useDiffStore((s) => s.source);
  return <Measured id="picker">{pickerOf(source, range)}</Measured>;
});

function pickerOf(source: DiffSource, range: RangeChoice) {
  switch (source.kind) {
    case "workingTree":
      return null;
    case "commit":
      return <CommitPicker rev={source.rev} />;
    case "range":
      return <RangePicker source={source} range={range} />;
    case "branchVsBase":
      return <BasePicker base={source.base} range={range} />;
  }
}

const retryRefs = () => void useRepoStore.getState().loadRefs();

function CommitPicker({ rev }: { rev: string }) {
  const commits = useRepoStore((s) => s.commits);
  const commitsComplete = useRepoStore((s) => s.commitsComplete);
  const commitsError = useRepoStore((s) => s.commitsError);
  return (
    <CommitList
      commits={commits}
      selectedRev={rev}
      onSelect={(id) => void sourceActions.chooseCommit(id)}
      complete={commitsComplete}
      onLoadMore={() => void useRepoStore.getState().loadMoreCommits()}
      error={commitsError}
      onRetry={() => void useRepoStore.getState().retryCommits()}
      className="hidden h-2/5 shrink-0 sm:flex"
    />
  );
}

function RangePicker({ source, range }: { source: DiffSource; range: RangeChoice }) {
  const refs = useRepoStore((s) => s.refs);
  const refsError = useRepoStore((s) => s.refsError);
  const branch = useRepoStore((s) => s.repo?.branch ?? null);
  const pair = rangePairOf(source, refs, branch, range.picked);
  return (
    <RangePickers
      refs={refs}
      base={pair.base}
      head={pair.head}
      onBase={(n) => range.pick({ ...pair, base: n })}
      onHead={(n) => range.pick({ ...pair, head: n })}
      refsError={refsError}
      onRetryRefs={retryRefs}
    />
  );
}

function BasePicker({ base, range }: { base: string | null; range: RangeChoice }) {
  const refs = useRepoStore((s) => s.refs);
  const refsError = useRepoStore((s) => s.refsError);
  const baseError = useRepoStore((s) => s.baseError);
  const branch = useRepoStore((s) => s.repo?.branch ?? null);
  return (
    <BaseBranchPicker
      refs={refs}
      base={base}
      branch={branch}
      onBase={(n) => void sourceActions.chooseBase(n)}
      refsError={refsError}
      onRetryRefs={retryRefs}
      baseError={baseError}
      onRetryBase={() => void sourceActions.chooseKind("branchVsBase", range.now())}
    />
  );
}
