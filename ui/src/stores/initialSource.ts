import type { DiffSource, RepoInfo } from "../backend/types";

/**
 * The first review source of a freshly opened repository, given its resolved
 * base branch: a dirty tree opens on its changes, a feature branch against its
 * base, anything else at its last commit.
 */
export function initialSource(repo: RepoInfo, base: string | null): DiffSource {
  if (repo.isDirty) return { kind: "workingTree" };
  const head = { kind: "commit", rev: repo.head ?? "HEAD" } as const;
  if (base === null) return head;
  const bare = base.startsWith("origin/") ? base.slice("origin/".length) : base;
  if (base === repo.branch || bare === repo.branch) return head;
  return { kind: "branchVsBase", base };
}
