// Which files are not drawn as rows at once: large ones wait for "Render anyway".
import type { FileDiff } from "../../backend/types";
import { baseName } from "../../nav/fileTree";

/** More lines than this across a file's hunks and the file waits behind a banner. */
export const LARGE_FILE_LINES = 3000;

const lockfileNames = new Set([
  "bun.lock",
  "bun.lockb",
  "package-lock.json",
  "yarn.lock",
  "pnpm-lock.yaml",
  "npm-shrinkwrap.json",
  "cargo.lock",
  "composer.lock",
  "gemfile.lock",
  "poetry.lock",
  "pdm.lock",
  "pipfile.lock",
  "go.sum",
  "flake.lock",
  "packages.lock.json",
]);

const imageExtension = /\.(png|jpe?g|gif|webp|svg|ico|avif)$/i;

export function totalLineCount(file: FileDiff): number {
  let n = 0;
  for (const hunk of file.hunks) n += hunk.lines.length;
  return n;
}

export const isLargeFile = (file: FileDiff): boolean => totalLineCount(file) > LARGE_FILE_LINES;

export const isLockfile = (file: FileDiff): boolean => lockfileNames.has(baseName(file.path).toLowerCase());

export const isImagePath = (path: string): boolean => imageExtension.test(path);
