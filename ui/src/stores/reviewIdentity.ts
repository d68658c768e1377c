import type { DiffSource } from "../backend/types";

/** The text that names one review: the key of its viewed marks and comments. */
export function reviewIdentity(root: string, source: DiffSource): string {
  switch (source.kind) {
    case "workingTree":
      return `${root}#working`;
    case "commit":
      return `${root}#commit:${source.rev}`;
    case "range":
      return `${root}#range:${source.base}...${source.head}`;
    case "branchVsBase":
      return `${root}#branch:${source.base ?? "unselected"}...HEAD`;
  }
}
