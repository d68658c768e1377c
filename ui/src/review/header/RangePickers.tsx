import { ArrowDown, ArrowRight } from "lucide-react";
import type { Refs } from "../../backend/types";
import { ListFailure } from "./ListFailure";
import { RefSelect } from "./RefSelect";

export interface RangePickersProps {
  refs: Refs | null;
  base: string | null;
  head: string | null;
  onBase: (name: string) => void;
  onHead: (name: string) => void;
  /** Why the refs could not be listed, with a way to ask again. */
  refsError?: string | null;
  onRetryRefs?: () => void;
}

const NONE: string[] = [];

/** The two ends of a three-dot range. */
export function RangePickers({ refs, base, head, onBase, onHead, refsError = null, onRetryRefs }: RangePickersProps) {
  const branches = refs?.branches ?? NONE;
  const tags = refs?.tags ?? NONE;
  return (
    <div className="flex flex-col gap-2 border-b border-border p-3" data-testid="range-pickers">
      <div className="flex flex-col items-stretch gap-1.5 sm:flex-row sm:items-center">
        <RefSelect label="Base" value={base} onChange={onBase} branches={branches} tags={tags} className="sm:flex-1" />
        <ArrowDown className="size-3.5 shrink-0 self-center text-fg-faint sm:hidden" aria-hidden />
        <ArrowRight className="hidden size-3.5 shrink-0 text-fg-faint sm:block" aria-hidden />
        <RefSelect label="Head" value={head} onChange={onHead} branches={branches} tags={tags} className="sm:flex-1" />
      </div>
      {refsError !== null && onRetryRefs && <ListFailure what="branches and tags" error={refsError} onRetry={onRetryRefs} />}
      {base && head && (
        <p className="hidden text-[11px] leading-snug text-fg-faint sm:block" data-testid="merge-base-line">
          Comparing <span className="font-mono text-accent">{base}</span>...<span className="font-mono text-accent">{head}</span> using merge-base (three-dot).
        </p>
      )}
    </div>
  );
}
