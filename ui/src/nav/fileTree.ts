import type { FileDiff } from "../backend/types";

export type FileTreeNode =
  | { kind: "dir"; path: string; name: string; depth: number; adds: number; dels: number; fileCount: number; children: FileTreeNode[] }
  | { kind: "file"; path: string; name: string; file: FileDiff; depth: number };

export function baseName(path: string): string {
  const i = path.lastIndexOf("/");
  return i < 0 ? path : path.slice(i + 1);
}

export function dirName(path: string): string {
  const i = path.lastIndexOf("/");
  return i < 0 ? "" : path.slice(0, i);
}

interface Dir {
  path: string;
  name: string;
  dirs: Map<string, Dir>;
  files: FileDiff[];
}

// One collator for every sort, as localeCompare would use; opening it takes a
// few milliseconds, spent when the page loads rather than in the first open.
const compare = new Intl.Collator().compare;

function emit(dir: Dir, depth: number): FileTreeNode[] {
  const out: FileTreeNode[] = [];
  const dirs = [...dir.dirs.values()].sort((a, b) => compare(a.name, b.name));
  for (const sub of dirs) {
    // A chain of directories that hold nothing but one directory shows as one node.
    let end = sub;
    let name = sub.name;
    while (end.dirs.size === 1 && end.files.length === 0) {
      end = end.dirs.values().next().value as Dir;
      name += "/" + end.name;
    }
    const children = emit(end, depth + 1);
    let adds = 0;
    let dels = 0;
    let fileCount = 0;
    for (const child of children) {
      if (child.kind === "file") {
        adds += child.file.adds;
        dels += child.file.dels;
        fileCount += 1;
      } else {
        adds += child.adds;
        dels += child.dels;
        fileCount += child.fileCount;
      }
    }
    out.push({ kind: "dir", path: end.path, name, depth, adds, dels, fileCount, children });
  }
  const files = [...dir.files].sort((a, b) => compare(baseName(a.path), baseName(b.path)));
  for (const file of files) out.push({ kind: "file", path: file.path, name: baseName(file.path), file, depth });
  return out;
}

export function buildFileTree(files: FileDiff[]): FileTreeNode[] {
  const root: Dir = { path: "", name: "", dirs: new Map(), files: [] };
  for (const file of files) {
    const segments = file.path.split("/");
    let at = root;
    for (const segment of segments.slice(0, -1)) {
      let next = at.dirs.get(segment);
      if (!next) {
        next = { path: at === root ? segment : `${at.path}/${segment}`, name: segment, dirs: new Map(), files: [] };
        at.dirs.set(segment, next);
      }
      at = next;
    }
    at.files.push(file);
  }
  return emit(root, 0);
}

export function flattenTree(nodes: FileTreeNode[], collapsed: ReadonlySet<string>): FileTreeNode[] {
  const out: FileTreeNode[] = [];
  const walk = (list: FileTreeNode[]) => {
    for (const node of list) {
      out.push(node);
      if (node.kind === "dir" && !collapsed.has(node.path)) walk(node.children);
    }
  };
  walk(nodes);
  return out;
}

export function treeFilePaths(nodes: FileTreeNode[]): string[] {
  return flattenTree(nodes, new Set())
    .filter((n) => n.kind === "file")
    .map((n) => n.path);
}

export interface ReviewProgress {
  reviewed: number;
  total: number;
  fraction: number;
  complete: boolean;
}

export function reviewProgress(files: FileDiff[], viewed: ReadonlySet<string>): ReviewProgress {
  const total = files.length;
  const reviewed = files.filter((f) => viewed.has(f.path)).length;
  return { reviewed, total, fraction: total === 0 ? 1 : reviewed / total, complete: total > 0 && reviewed === total };
}
