import { getBackend } from "../backend/getBackend";
import { isRecord, localStore, readStoredJson, writeStoredJson } from "./storage";

export const BASE_BRANCHES_KEY = "tavro:base-branches:v1";

function remembered(): Record<string, unknown> {
  const stored = readStoredJson(BASE_BRANCHES_KEY);
  return isRecord(stored) ? stored : {};
}

export function rememberBaseBranch(root: string, base: string): void {
  if (!localStore()) return;
  writeStoredJson(BASE_BRANCHES_KEY, { ...remembered(), [root]: base });
}

/** The base branch the user chose for `root`, else the back end's guess (may be null). */
export async function resolveBaseBranch(root: string): Promise<string | null> {
  const base = remembered()[root];
  if (typeof base === "string" && base.length > 0) return base;
  const backend = await getBackend();
  return backend.detectBaseBranch(root);
}
