import { useDeferredValue, useMemo } from "react";
import { Badge } from "../kit/badge";
import { buildFileTree, flattenTree } from "../nav/fileTree";
import { useDiffStore } from "../stores/diffStore";
import { cn } from "../lib/cn";
import { FilePreview } from "./FilePreview";

/** A first look at the change: the file tree and one file's coloured diff. */
export function ReviewPreview() {
  const diff = useDiffStore((s) => s.diff);
  const loading = useDiffStore((s) => s.loading);
  const error = useDiffStore((s) => s.error);
  const selectedPath = useDiffStore((s) => s.selectedPath);
  const selectPath = useDiffStore((s) => s.selectPath);
  const nodes = useMemo(() => flattenTree(buildFileTree(diff?.files ?? []), new Set()), [diff]);
  // A big file's first draw may take a while: the list answers the click at
  // once and the file is drawn in a render React can split.
  const file = useDeferredValue(diff?.files.find((f) => f.path === selectedPath) ?? null);

  return (
    <div className="flex min-h-0 flex-1">
      <nav className="w-72 shrink-0 overflow-y-auto border-r border-border bg-panel py-2" aria-label="Changed files">
        {nodes.map((node) =>
          node.kind === "dir" ? (
            <div key={"d:" + node.path} className="truncate px-3 py-1 text-xs text-fg-faint" style={{ paddingLeft: 12 + node.depth * 12 }}>
              {node.name}
            </div>
          ) : (
            <button
              key={node.path}
              data-path={node.path}
              onClick={() => selectPath(node.path)}
              className={cn(
                "flex w-full items-center gap-2 truncate px-3 py-1 text-left text-sm text-fg-muted hover:bg-accent-muted",
                node.path === selectedPath && "bg-accent-muted text-fg",
              )}
              style={{ paddingLeft: 12 + node.depth * 12 }}
            >
              <span className="truncate">{node.name}</span>
              <Badge size="sm" variant={node.file.status === "deleted" ? "danger" : node.file.status === "added" ? "ok" : "default"} className="ml-auto">
                {node.file.status}
              </Badge>
            </button>
          ),
        )}
      </nav>
      <section className="flex min-w-0 flex-1 flex-col bg-code-bg">
        {error && <p className="p-4 text-sm text-danger">{error}</p>}
        {!error && loading && <p className="p-4 text-sm text-fg-faint">Loading diff…</p>}
        {!error && !loading && diff && diff.files.length === 0 && <p className="p-4 text-sm text-fg-faint">Nothing to review.</p>}
        {file && <FilePreview key={file.path} file={file} />}
      </section>
    </div>
  );
}
