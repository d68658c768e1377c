import { FolderGit2, FolderOpen, GitBranch, Settings } from "lucide-react";
import { useEffect, useMemo, useRef, useState, type DragEvent, type KeyboardEvent } from "react";
import type { RepoInfo } from "../backend/types";
import { Button } from "../kit/button";
import { ErrorBox } from "../kit/error-box";
import { KbdKey } from "../kit/kbd";
import { Spinner } from "../kit/spinner";
import { APP_VERSION } from "../lib/version";
import { cn } from "../lib/cn";
import { useKeys } from "../keys/shortcuts";
import { useRepoStore } from "../stores/repoStore";
import { shellActions } from "../stores/shellActions";
import { useTheme } from "../theme/useTheme";
import { droppedPath } from "./droppedPath";
import { ProductMark } from "./ProductMark";
import { aheadTitle, displayRoot, NUMBERED_ROWS, orderRecents, recentHint, welcomeKey } from "./recentList";

export interface WelcomeScreenProps {
  onOpened(): void;
  onOpenSettings(): void;
}

// Hints name keys; a narrow window has no room for them. The window can be
// made as narrow as 980 px, so the breakpoint lies above that.
const HINT = "max-[1100px]:hidden";

export function WelcomeScreen({ onOpened, onOpenSettings }: WelcomeScreenProps) {
  const recents = useRepoStore((s) => s.recents);
  const error = useRepoStore((s) => s.error);
  const openingRoot = useRepoStore((s) => s.openingRoot);
  const busy = useRepoStore((s) => s.loadingRepo);
  const { theme } = useTheme();
  const { rows, dividerAt } = useMemo(() => orderRecents(recents), [recents]);
  const [active, setActive] = useState(0);
  const [dragging, setDragging] = useState(false);
  const rowButtons = useRef<(HTMLButtonElement | null)[]>([]);

  useEffect(() => {
    void useRepoStore.getState().loadRecents();
  }, []);

  const activeIndex = active < rows.length ? active : 0;
  useEffect(() => {
    if (active >= rows.length && active !== 0) setActive(0);
  }, [active, rows.length]);
  useEffect(() => {
    rowButtons.current[activeIndex]?.scrollIntoView?.({ block: "nearest" });
  }, [activeIndex]);

  // An open that ends after the reader left this screen must not pull them into the review.
  const shown = useRef(true);
  useEffect(() => {
    shown.current = true;
    return () => {
      shown.current = false;
    };
  }, []);
  const run = async (start: () => Promise<unknown>) => {
    if (await shellActions.openFromWelcome(start, () => shown.current)) onOpened();
  };
  const open = (path: string) => run(() => useRepoStore.getState().openRepo(path));
  const browse = () => run(() => useRepoStore.getState().pickAndOpen());

  /** Runs a key of the list's map from row `from`; `focus` moves the focus with the active row. */
  const onListKey = (event: { key: string; ctrlKey: boolean; metaKey: boolean; altKey: boolean }, from: number, focus: boolean) => {
    if (event.ctrlKey || event.metaKey || event.altKey) return false;
    const action = welcomeKey(event.key, from, rows.length);
    if (!action) return false;
    setActive(action.index);
    if (focus) rowButtons.current[action.index]?.focus();
    if (action.kind === "open") void open(rows[action.index].root);
    return true;
  };
  // Keys pressed elsewhere on the screen act on the active row; the list takes its own.
  useKeys("screen", (event) => onListKey(event, activeIndex, false));
  const onListKeyDown = (event: KeyboardEvent<HTMLUListElement>) => {
    const row = (event.target as HTMLElement).closest<HTMLElement>("[data-index]");
    if (row && onListKey(event, Number(row.dataset.index), true)) event.preventDefault();
  };

  const dragOver = (event: DragEvent) => {
    event.preventDefault();
    setDragging(true);
  };
  const dragLeave = (event: DragEvent) => {
    // Leaving a child reports its own coordinates; only leaving the window reports none.
    if (event.clientX <= 0 && event.clientY <= 0) setDragging(false);
  };
  const drop = (event: DragEvent) => {
    event.preventDefault();
    setDragging(false);
    const path = droppedPath(event.dataTransfer);
    if (path) void open(path);
  };

  return (
    <main
      className="relative flex min-h-0 flex-1 flex-col overflow-y-auto"
      data-testid="welcome-screen"
      onDragEnter={dragOver}
      onDragOver={dragOver}
      onDragLeave={dragLeave}
      onDrop={drop}
    >
      <div
        aria-hidden
        className="pointer-events-none absolute inset-0 bg-[radial-gradient(ellipse_at_top_left,color-mix(in_srgb,var(--accent)_6%,transparent),transparent_60%)]"
      />
      <div
        aria-hidden
        className="pointer-events-none absolute inset-0 [mask-image:linear-gradient(to_bottom,black,transparent_55%)] bg-[radial-gradient(var(--border-strong)_1px,transparent_1px)] bg-[size:26px_26px]"
      />
      <Button variant="ghost" size="icon" aria-label="Settings" title="Settings" className="absolute top-3 right-3" onClick={onOpenSettings}>
        <Settings className="size-4" />
      </Button>

      <div className="relative mx-auto flex w-full max-w-xl flex-1 flex-col gap-6 px-6 pt-16 pb-6">
        <header className="flex items-center gap-3">
          <ProductMark />
          <div>
            <h1 className="text-xl font-semibold text-fg">Tavro</h1>
            <p className="text-sm text-fg-muted">Review before you push.</p>
          </div>
        </header>

        {rows.length > 0 ? (
          <section className="overflow-hidden rounded-xl border border-border bg-panel">
            <div className="flex items-center justify-between border-b border-border px-4 py-2.5">
              <h2 className="text-xs font-medium tracking-wide text-fg-faint uppercase">Recent</h2>
              <span className={cn("text-[11px] text-fg-faint", HINT)} data-testid="recent-hint" data-key-hint>
                {recentHint(rows.length)}
              </span>
            </div>
            <ul role="listbox" className="flex max-h-[26rem] flex-col overflow-y-auto p-1.5" aria-label="Recent repositories" onKeyDown={onListKeyDown}>
              {rows.map((repo, i) => (
                <li key={repo.root} role="presentation">
                  {i === dividerAt && (
                    <div role="separator" className="flex items-center gap-2 px-2.5 pt-2 pb-1 text-[11px] text-fg-faint" data-testid="recent-divider">
                      <span className="h-px flex-1 bg-border" />
                      clean &amp; pushed
                      <span className="h-px flex-1 bg-border" />
                    </div>
                  )}
                  <RecentRow
                    repo={repo}
                    index={i}
                    active={i === activeIndex}
                    busy={busy}
                    opening={openingRoot === repo.root}
                    ref={(button) => {
                      rowButtons.current[i] = button;
                    }}
                    onActivate={() => setActive(i)}
                    onOpen={() => void open(repo.root)}
                  />
                </li>
              ))}
            </ul>
          </section>
        ) : (
          <section className="rounded-xl border border-dashed border-border px-5 py-6 text-center">
            <p className="text-sm font-medium text-fg">No repositories yet.</p>
            <p className="mt-1 text-sm text-fg-muted">Open the repo your agent has been working in. Nothing leaves your machine.</p>
          </section>
        )}

        {error && <ErrorBox data-testid="welcome-error">{error}</ErrorBox>}

        <div
          className={cn(
            "flex items-center justify-center gap-2.5 rounded-xl border border-dashed px-4 py-4 text-sm transition-colors",
            dragging ? "border-accent bg-accent-muted text-accent" : "border-border text-fg-muted",
          )}
          data-testid="drop-zone"
          data-dragging={dragging || undefined}
        >
          <FolderOpen className="size-4 shrink-0" />
          <span>{dragging ? "Drop to open this repository" : "Drop a repository folder here"}</span>
          <span className="text-fg-faint">·</span>
          <Button size="sm" disabled={busy} onClick={() => void browse()}>
            Browse
            <KbdKey className={cn("ml-1", HINT)} data-key-hint>
              ⌘O
            </KbdKey>
          </Button>
        </div>

        <footer className="mt-auto flex items-center gap-2 pt-4 font-mono text-[11px] text-fg-faint">
          <span>v{APP_VERSION}</span>
          <span>·</span>
          <span>{theme.name}</span>
          <span className={cn("ml-auto flex items-center gap-1.5", HINT)} data-key-hint>
            <KbdKey>⌘K</KbdKey>
            anywhere
          </span>
        </footer>
      </div>
    </main>
  );
}

interface RecentRowProps {
  repo: RepoInfo;
  index: number;
  active: boolean;
  busy: boolean;
  opening: boolean;
  ref?: React.Ref<HTMLButtonElement>;
  /** The pointer moved over the row or the focus came to it. */
  onActivate(): void;
  onOpen(): void;
}

function RecentRow({ repo, index, active, busy, opening, ref, onActivate, onOpen }: RecentRowProps) {
  const ahead = repo.aheadOfUpstream ?? 0;
  const clean = !repo.isDirty && ahead <= 0;
  return (
    <button
      ref={ref}
      type="button"
      role="option"
      aria-selected={active}
      disabled={busy}
      data-root={repo.root}
      data-index={index}
      data-active={active || undefined}
      onMouseMove={onActivate}
      onFocus={onActivate}
      onClick={onOpen}
      className={cn(
        "group grid w-full grid-cols-[auto_minmax(0,auto)_minmax(0,1fr)_auto] items-center gap-x-3 gap-y-0.5 rounded-lg px-2.5 py-2 text-left outline-none transition-colors focus-visible:ring-2 focus-visible:ring-focus-ring disabled:cursor-wait",
        active && "bg-accent-muted",
      )}
    >
      {/* The name is the row's first span: tests and screen readers find the row by it. */}
      <FolderGit2 className={cn("col-start-1 row-span-2 size-4", clean ? "text-fg-faint" : "text-fg-muted")} />
      <span className={cn("col-start-2 row-start-1 truncate text-sm font-medium", clean ? "text-fg-muted" : "text-fg")}>{repo.name}</span>
      <span className="col-start-3 row-start-1 flex min-w-0 items-center gap-2">
        <span className="inline-flex max-w-[14rem] items-center gap-1 rounded-sm border border-border px-1.5 font-mono text-[11px] text-fg-faint">
          <GitBranch className="size-3 shrink-0" />
          <span className="truncate">{repo.branch ?? "detached"}</span>
        </span>
        {repo.isDirty && <span title="Uncommitted changes" className="size-1.5 shrink-0 rounded-full bg-warn" data-testid="dirty-dot" />}
        {ahead > 0 && (
          <span title={aheadTitle(ahead)} className="font-mono text-[11px] text-fg-muted" data-testid="ahead">
            ↑{ahead}
          </span>
        )}
      </span>
      <span className={cn("col-span-2 col-start-2 row-start-2 truncate font-mono text-[11px]", clean ? "text-fg-faint/80" : "text-fg-faint")}>
        {displayRoot(repo.root)}
      </span>
      <span className="col-start-4 row-span-2 row-start-1 flex items-center">
        {opening ? (
          <Spinner className="size-4 text-fg-faint" label="Opening repository" />
        ) : (
          index < NUMBERED_ROWS && <KbdKey className={cn("opacity-0 group-hover:opacity-100", active && "opacity-100")}>{index + 1}</KbdKey>
        )}
      </span>
    </button>
  );
}
