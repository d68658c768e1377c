import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

export const uiDir = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "..");
export const distDir = join(uiDir, "dist");

/** The built page's folder, building it first when there is none. */
export function ensureBuilt() {
  if (!existsSync(join(distDir, "index.html"))) {
    execFileSync("npm", ["run", "build"], { cwd: uiDir, stdio: "inherit" });
  }
  return distDir;
}
