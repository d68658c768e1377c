// The texts of the workspace header and the source pickers, kept apart from
// the components so each form is tested as a table.
import { formatCount } from "../../lib/format";
import { updateVersion, type UpdateState } from "../../stores/updateMachine";

/** The diff summary's three pieces: "3 files", "+1,204", "−17" (U+2212), grouped for the locale. */
export function diffSummaryText(files: number, adds: number, dels: number, locale?: string): { files: string; adds: string; dels: string } {
  const n = (v: number) => formatCount(v, locale);
  return { files: `${n(files)} ${files === 1 ? "file" : "files"}`, adds: `+${n(adds)}`, dels: `\u2212${n(dels)}` };
}

/** The settings button's accessible label, tooltip and corner dot for an update state. */
export function settingsButtonText(state: UpdateState): { label: string; tooltip: string; dot: boolean } {
  const dot = updateVersion(state) !== null;
  if (state.kind === "ready") return { label: "Settings \u2014 update ready", tooltip: "Update ready \u2014 open Settings", dot };
  if (state.kind === "available" || state.kind === "downloading") {
    return { label: "Settings \u2014 update available", tooltip: "Update available \u2014 open Settings", dot };
  }
  return { label: "Settings", tooltip: "Settings", dot };
}

export type BasePickerText = { title: string; chosen: true; branch: string; base: string } | { title: string; chosen: false; text: string };

/** What the base picker says above its select, with and without a chosen base. */
export function basePickerText(base: string | null, branch: string | null): BasePickerText {
  if (base === null) {
    return {
      title: "Choose this repository\u2019s base branch",
      chosen: false,
      text: "origin/HEAD is not configured, so Tavro will not guess. Choose once; this is saved for this repo.",
    };
  }
  return { title: "Compare branch with base", chosen: true, branch: branch ?? "HEAD", base };
}

export type RefKind = "branch" | "tag";

/** A ref select shows the tag icon for one of the tags, the branch icon for anything else. */
export function refKind(value: string, tags: readonly string[]): RefKind {
  return tags.includes(value) ? "tag" : "branch";
}

/** The entries of a ref select: every branch, then every tag. */
export function refOptions(branches: readonly string[], tags: readonly string[]): { value: string; kind: RefKind }[] {
  return [...branches.map((value) => ({ value, kind: "branch" as const })), ...tags.map((value) => ({ value, kind: "tag" as const }))];
}
