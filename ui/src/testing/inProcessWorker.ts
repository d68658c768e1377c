// The real highlighter worker module run in the test's own process, behind the
// Worker interface the page uses: messages are cloned and delivered a turn
// later, as between threads.
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { vi } from "vitest";
import type { WorkerRequest } from "../highlight/highlightProtocol";

type Rewrite = (request: WorkerRequest) => WorkerRequest;

export interface InProcessWorkers {
  /** Every request the page sent, in order. */
  requests: WorkerRequest[];
  /** Changes requests on their way to the worker; identity by default. */
  rewrite: Rewrite;
  /** Workers started and workers ended so far. */
  started: number;
  ended: number;
  /** Runs as a worker is ended, before its thread would stop. */
  onTerminate?: () => void;
}

const wasm = readFileSync(fileURLToPath(import.meta.resolve("shiki/onig.wasm")));

/**
 * Makes `new Worker(...)` run ../highlight/highlight.worker.ts here. Call
 * `vi.resetModules()` between tests so each gets a fresh page and worker side.
 */
export function installInProcessWorker(): InProcessWorkers {
  const state: InProcessWorkers = { requests: [], rewrite: (r) => r, started: 0, ended: 0 };
  vi.stubGlobal("fetch", async () => new Response(wasm, { headers: { "Content-Type": "application/wasm" } }));
  class InProcessWorker {
    onmessage: ((event: { data: unknown }) => void) | null = null;
    onerror: ((event: unknown) => void) | null = null;
    private scope: { onmessage: ((event: { data: unknown }) => void) | null; postMessage(data: unknown, transfer?: Transferable[]): void };
    private loaded: Promise<unknown>;
    private ended = false;
    constructor() {
      state.started++;
      this.scope = {
        onmessage: null,
        postMessage: (data, transfer = []) => {
          if (this.ended) return;
          const copy = structuredClone(data, { transfer });
          setTimeout(() => !this.ended && this.onmessage?.({ data: copy }));
        },
      };
      vi.stubGlobal("self", this.scope);
      // Each worker gets a module of its own, as each thread does.
      this.loaded = import(/* @vite-ignore */ `../highlight/highlight.worker?instance=${state.started}`);
    }
    postMessage(data: WorkerRequest) {
      state.requests.push(data);
      const copy = structuredClone(state.rewrite(data));
      void this.loaded.then(() => setTimeout(() => !this.ended && this.scope.onmessage?.({ data: copy })));
    }
    terminate() {
      if (this.ended) return;
      state.ended++;
      this.ended = true;
      state.onTerminate?.();
    }
  }
  vi.stubGlobal("Worker", InProcessWorker);
  return state;
}
