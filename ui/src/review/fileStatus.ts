// The words, letters and colours a file's status is shown with, and the short age texts.
import type { FileStatus } from "../backend/types";

export type StatusTone = "ok" | "warn" | "danger" | "accent";

const vocabulary: Record<FileStatus, { letter: string; label: string; tone: StatusTone }> = {
  added: { letter: "A", label: "Added", tone: "ok" },
  modified: { letter: "M", label: "Modified", tone: "warn" },
  deleted: { letter: "D", label: "Deleted", tone: "danger" },
  renamed: { letter: "R", label: "Renamed", tone: "accent" },
  typechange: { letter: "T", label: "Type changed", tone: "warn" },
};

export const statusLetter = (status: FileStatus): string => vocabulary[status].letter;
export const statusLabel = (status: FileStatus): string => vocabulary[status].label;
export const statusTone = (status: FileStatus): StatusTone => vocabulary[status].tone;

/** "just now", "5m", "2h", "3d", "2mo", "1y": the age of a Unix time at `now` (both in seconds). */
export function relativeTime(unixSeconds: number, nowSeconds: number): string {
  const age = Math.max(0, nowSeconds - unixSeconds);
  if (age < 45) return "just now";
  const steps: Array<[seconds: number, unit: string, below: number]> = [
    [60, "m", 60],
    [3600, "h", 24],
    [86400, "d", 30],
    [2592000, "mo", 12],
  ];
  for (const [seconds, unit, below] of steps) {
    const n = Math.round(age / seconds);
    if (n < below) return `${n}${unit}`;
  }
  return `${Math.round(age / 31536000)}y`;
}
