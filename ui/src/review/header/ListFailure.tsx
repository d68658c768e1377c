import { RotateCw } from "lucide-react";
import { Button } from "../../kit/button";

export interface ListFailureProps {
  /** What failed to load: "commits", "branches and tags", "the base branch". */
  what: string;
  error: string;
  onRetry(): void;
}

/** A failed load under its list: what failed, why, and a way to ask again. */
export function ListFailure({ what, error, onRetry }: ListFailureProps) {
  return (
    <div role="alert" className="flex items-start gap-2 px-3 py-2 text-[11px]" data-testid="list-failure">
      <p className="min-w-0 flex-1 text-fg-muted">
        Could not load {what}: <span className="font-mono break-words text-danger">{error}</span>
      </p>
      <Button size="sm" variant="outline" className="h-6 shrink-0 px-2 text-[11px]" onClick={onRetry}>
        <RotateCw className="size-3" aria-hidden />
        Retry
      </Button>
    </div>
  );
}
