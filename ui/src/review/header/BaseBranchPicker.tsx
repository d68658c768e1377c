import type { Refs } from "../../backend/types";
import { basePickerText } from "./headerText";
import { ListFailure } from "./ListFailure";
import { RefSelect } from "./RefSelect";

export interface BaseBranchPickerProps {
  refs: Refs | null;
  base: string | null;
  branch: string | null;
  onBase: (name: string) => void;
  /** Why the branches could not be listed, or the base could not be detected; each with a way to ask again. */
  refsError?: string | null;
  onRetryRefs?: () => void;
  baseError?: string | null;
  onRetryBase?: () => void;
}

const NONE: string[] = [];

/** Names the branch a branch review compares against; without one it asks once. */
export function BaseBranchPicker({ refs, base, branch, onBase, refsError = null, onRetryRefs, baseError = null, onRetryBase }: BaseBranchPickerProps) {
  const t = basePickerText(base, branch);
  return (
    <div className="flex flex-col gap-2 border-b border-border p-3" data-testid="base-picker">
      <h2 className="text-xs font-semibold text-fg">{t.title}</h2>
      <p className="text-[11px] leading-snug text-fg-faint">
        {t.chosen ? (
          <>
            Showing everything on <span className="font-mono text-accent">{t.branch}</span> since it diverged from{" "}
            <span className="font-mono text-accent">{t.base}</span>.
          </>
        ) : (
          t.text
        )}
      </p>
      <RefSelect label="Base branch" placeholder="Select base branch…" value={base} onChange={onBase} branches={refs?.branches ?? NONE} tags={NONE} />
      {refsError !== null && onRetryRefs && <ListFailure what="branches" error={refsError} onRetry={onRetryRefs} />}
      {baseError !== null && onRetryBase && <ListFailure what="the base branch" error={baseError} onRetry={onRetryBase} />}
    </div>
  );
}
