// A process's resident memory by kind of mapping, for the memory diagnostics.
import { readFileSync } from "node:fs";

/** Resident memory split by kind of mapping, in MiB, and the largest anonymous ones. */
export function mappings(pid) {
  const text = readFileSync(`/proc/${pid}/smaps`, "utf8");
  const kinds = {};
  const anon = [];
  let name = "";
  let size = 0;
  for (const line of text.split("\n")) {
    const head = /^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$/.exec(line);
    if (head) {
      name = head[1] || "[anon]";
      const m = /^([0-9a-f]+)-([0-9a-f]+)/.exec(line);
      size = (parseInt(m[2], 16) - parseInt(m[1], 16)) / 2 ** 20;
      continue;
    }
    // Pages given back with MADV_FREE still count in Rss until the kernel takes them.
    const lazy = /^LazyFree:\s+(\d+)/.exec(line);
    if (lazy) kinds.lazyFree = (kinds.lazyFree ?? 0) + Number(lazy[1]) / 1024;
    const rss = /^Rss:\s+(\d+)/.exec(line);
    if (!rss) continue;
    const mib = Number(rss[1]) / 1024;
    const kind = name.startsWith("/") ? (name.includes("/dri/") || name.includes("gallium") || name.includes("llvm") ? "gl libs" : "files") : name;
    kinds[kind] = (kinds[kind] ?? 0) + mib;
    if (!name.startsWith("/")) anon.push({ name, size, mib });
  }
  anon.sort((a, b) => b.mib - a.mib);
  const round = (o) => Object.fromEntries(Object.entries(o).map(([k, v]) => [k, Math.round(v)]));
  return { kinds: round(kinds), biggest: anon.slice(0, 6).map((a) => `${a.name} ${a.size.toFixed(0)}M:${a.mib.toFixed(0)}M`) };
}
