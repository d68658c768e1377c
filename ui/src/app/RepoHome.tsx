import { FolderGit2, FolderOpen } from "lucide-react";
import { useEffect } from "react";
import type { RepoInfo } from "../backend/types";
import { Button } from "../kit/button";
import { useDiffStore } from "../stores/diffStore";
import { useRepoStore } from "../stores/repoStore";

/** Binds the diff to an opened repository with its first source. */
async function review(repo: RepoInfo | null): Promise<void> {
  if (!repo) return;
  const diff = useDiffStore.getState();
  diff.bindRepo(repo.root);
  await diff.chooseInitialSource(repo).catch(() => {});
}

export async function openAndReview(path: string): Promise<void> {
  await review(await useRepoStore.getState().openRepo(path));
}

/** Asks for a folder with the native picker, then opens it. */
export async function pickAndReview(): Promise<void> {
  await review(await useRepoStore.getState().pickAndOpen());
}

export function RepoHome() {
  const recents = useRepoStore((s) => s.recents);
  const error = useRepoStore((s) => s.error);
  const openingRoot = useRepoStore((s) => s.openingRoot);
  const loadRecents = useRepoStore((s) => s.loadRecents);
  useEffect(() => {
    void loadRecents();
  }, [loadRecents]);

  return (
    <main className="mx-auto flex w-full max-w-xl flex-col gap-3 p-8">
      <div className="flex items-center justify-between">
        <h1 className="text-lg font-semibold">Recent repositories</h1>
        <Button variant="secondary" disabled={openingRoot !== null} onClick={() => void pickAndReview()}>
          <FolderOpen className="size-4" />
          Open repository…
        </Button>
      </div>
      {error && <p className="text-sm text-danger">{error}</p>}
      <ul className="flex flex-col gap-1" aria-label="Recent repositories">
        {recents.map((r) => (
          <li key={r.root}>
            <Button
              variant="ghost"
              className="h-auto w-full justify-start py-2"
              disabled={openingRoot !== null}
              onClick={() => void openAndReview(r.root)}
            >
              <FolderGit2 className="size-4 text-fg-faint" />
              <span className="text-fg">{r.name}</span>
              <span className="truncate font-mono text-xs text-fg-faint">{r.root}</span>
            </Button>
          </li>
        ))}
      </ul>
    </main>
  );
}
