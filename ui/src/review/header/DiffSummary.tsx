import { Badge } from "../../kit/badge";
import { diffSummaryText } from "./headerText";

export interface DiffSummaryProps {
  files: number;
  adds: number;
  dels: number;
}

/** "3 files +120 −4" as a small badge. */
export function DiffSummary({ files, adds, dels }: DiffSummaryProps) {
  const t = diffSummaryText(files, adds, dels);
  return (
    <Badge size="sm" mono className="gap-1.5 text-[11px] tabular-nums" data-testid="diff-summary">
      <span>{t.files}</span> <span className="text-add-fg">{t.adds}</span> <span className="text-del-fg">{t.dels}</span>
    </Badge>
  );
}
