import * as Tooltip from "@radix-ui/react-tooltip";
import { ArrowRight, Check, ExternalLink, Send } from "lucide-react";
import { memo } from "react";
import type { FileDiff } from "../../backend/types";
import { Badge } from "../../kit/badge";
import { Button } from "../../kit/button";
import { Kbd } from "../../kit/kbd";
import { TooltipContent } from "../../kit/tooltip";
import { formatCount } from "../../lib/format";
import { baseName, dirName } from "../../nav/fileTree";
import { statusLabel, statusTone } from "../fileStatus";

export interface FileHeaderProps {
  file: FileDiff;
  viewed: boolean;
  /** The file's comments for the agent that are not sent yet; notes never count. */
  undeliveredCount: number;
  onToggleViewed(): void;
  onOpenInEditor(): void;
  onSendFeedback(): void;
}

/** The strip above a file's diff: what changed, and the file's actions. */
export const FileHeader = memo(function FileHeader({ file, viewed, undeliveredCount, onToggleViewed, onOpenInEditor, onSendFeedback }: FileHeaderProps) {
  const dir = dirName(file.path);
  return (
    <div className="flex h-11 shrink-0 items-center gap-3 border-b border-border bg-panel px-3" data-testid="file-header">
      <Badge variant={statusTone(file.status)} size="sm">
        {statusLabel(file.status)}
      </Badge>
      <div className="flex min-w-0 flex-1 items-center gap-1.5 font-mono text-[13px]">
        {file.status === "renamed" && file.oldPath && (
          <>
            <span className="min-w-0 truncate text-fg-faint">{file.oldPath}</span>
            <ArrowRight className="size-3.5 shrink-0 text-fg-faint" aria-label="renamed to" />
          </>
        )}
        <span className="flex min-w-0 items-baseline">
          {dir && <span className="min-w-0 truncate text-fg-faint">{dir}/</span>}
          <span className="min-w-0 truncate font-medium text-fg">{baseName(file.path)}</span>
        </span>
      </div>
      <span className="hidden shrink-0 items-center gap-2 font-mono text-xs tabular-nums sm:flex">
        {file.adds > 0 && <span className="text-add-fg">+{formatCount(file.adds)}</span>}
        {file.dels > 0 && <span className="text-del-fg">−{formatCount(file.dels)}</span>}
      </span>
      {undeliveredCount > 0 && (
        <Button size="sm" variant="outline" onClick={onSendFeedback}>
          <Send className="size-3.5" />
          Send {undeliveredCount} {undeliveredCount === 1 ? "comment" : "comments"}
        </Button>
      )}
      <Tooltip.Root>
        <Tooltip.Trigger asChild>
          <Button size="icon-sm" variant="ghost" aria-label="Open in editor" onClick={onOpenInEditor}>
            <ExternalLink className="size-4" />
          </Button>
        </Tooltip.Trigger>
        <TooltipContent>Open in editor</TooltipContent>
      </Tooltip.Root>
      <Button size="sm" variant={viewed ? "secondary" : "primary"} aria-pressed={viewed} onClick={onToggleViewed}>
        <Check className="size-3.5" />
        <span className="hidden sm:inline">{viewed ? "Viewed" : "Mark viewed"}</span>
        <Kbd className="h-4 min-w-4 px-1 text-[10px]">v</Kbd>
      </Button>
    </div>
  );
});
