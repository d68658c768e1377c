// What stands in place of a file's rows when there are none to draw, and the
// banner over a file too large to draw at once.
import { ArrowRight, File, Image, TriangleAlert } from "lucide-react";
import type { ReactNode } from "react";
import type { FileDiff } from "../../backend/types";
import { Button } from "../../kit/button";
import { Kbd } from "../../kit/kbd";
import { formatCount } from "../../lib/format";
import { baseName } from "../../nav/fileTree";
import { statusLabel } from "../fileStatus";
import { isImagePath, isLockfile, totalLineCount } from "./largeFile";

function Panel({ icon, title, children }: { icon?: ReactNode; title: string; children: ReactNode }) {
  return (
    <div className="flex min-h-0 flex-1 items-center justify-center bg-code-bg p-8" data-testid="diff-panel">
      <div className="flex max-w-md flex-col items-center gap-2 text-center">
        {icon && <div className="mb-1 text-fg-faint">{icon}</div>}
        <h3 className="text-sm font-semibold text-fg">{title}</h3>
        {children}
      </div>
    </div>
  );
}

export function BinaryPanel({ file }: { file: FileDiff }) {
  const image = isImagePath(file.path);
  return (
    <Panel icon={image ? <Image className="size-8" /> : <File className="size-8" />} title={image ? "Image file" : "Binary file"}>
      <p className="text-sm text-fg-muted">
        Tavro does not render a text diff for binary content. {baseName(file.path)} was {statusLabel(file.status).toLowerCase()}.
      </p>
    </Panel>
  );
}

export function RenamedPanel({ file }: { file: FileDiff }) {
  return (
    <Panel title="Renamed, no content change">
      <p className="flex flex-wrap items-center justify-center gap-2 font-mono text-xs text-fg-muted">
        <span className="text-fg-faint line-through">{file.oldPath}</span>
        <ArrowRight className="size-3.5 shrink-0 text-fg-faint" aria-label="renamed to" />
        <span className="text-fg">{file.path}</span>
      </p>
    </Panel>
  );
}

export function NoHunksPanel({ file }: { file: FileDiff }) {
  return (
    <Panel title={statusLabel(file.status)}>
      <p className="text-sm text-fg-muted">No line changes to show for this file.</p>
      <p className="flex items-center gap-1.5 text-xs text-fg-faint">
        Press <Kbd>v</Kbd> to mark it reviewed.
      </p>
    </Panel>
  );
}

export function LargeFileBanner({ file, onRender }: { file: FileDiff; onRender(): void }) {
  return (
    <div className="flex shrink-0 items-center gap-2 border-b border-border bg-panel px-4 py-2 text-sm text-fg-muted" data-testid="large-file-banner">
      <TriangleAlert className="size-4 shrink-0 text-warn" />
      <span className="min-w-0 flex-1">
        <span className="font-medium text-fg">{isLockfile(file) ? "Lockfile — generated, usually safe to skip" : "Large file"}</span>
        {" · "}
        {formatCount(totalLineCount(file))} lines. Collapsed to keep scrolling instant.
      </span>
      <Button size="sm" variant="secondary" onClick={onRender}>
        Render anyway
      </Button>
    </div>
  );
}
