// Instruments for a benchmark build only (VITE_TAVRO_BENCH=1, which also puts
// React's profiling build in): the commit durations of the workspace's parts,
// and parts switched off one at a time, both read from `window.__tavroBench`
// that the benchmark sets. In any other build these are plain pass-throughs.
import { Profiler, type ReactNode } from "react";

export interface BenchRender {
  id: string;
  phase: string;
  ms: number;
  at: number;
}

/** What a benchmark puts on the page: where renders are recorded, and the parts it switched off. */
export interface BenchHook {
  renders: BenchRender[];
  off: string[];
}

const enabled = import.meta.env.VITE_TAVRO_BENCH === "1";

function hook(): BenchHook | undefined {
  return enabled ? (globalThis as { __tavroBench?: BenchHook }).__tavroBench : undefined;
}

/** True when a benchmark switched `part` off ("tree", "highlight", "header", "statusbar"). */
export function benchOff(part: string): boolean {
  return enabled && (hook()?.off.includes(part) ?? false);
}

const record = (id: string, phase: string, ms: number, _base: number, at: number) => void hook()?.renders.push({ id, phase, ms, at });

/** Records each commit of `children` under `id`. */
export function Measured({ id, children }: { id: string; children: ReactNode }) {
  if (!enabled) return children;
  return (
    <Profiler id={id} onRender={record}>
      {children}
    </Profiler>
  );
}

/** In a benchmark build, lets the benchmark read `stats()` as `window.__tavroBenchStats()`: what the page's caches hold. */
export function offerBenchStats(stats: () => unknown): void {
  if (enabled) (globalThis as { __tavroBenchStats?: () => unknown }).__tavroBenchStats = stats;
}
