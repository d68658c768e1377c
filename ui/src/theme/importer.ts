// The Neovim importer's state: detection, the chosen scheme and its imported
// theme. Only the latest import's answer counts, so two quick clicks never
// leave the first scheme's preview on screen.
import { createStore } from "zustand/vanilla";
import { getBackend } from "../backend/getBackend";
import type { Backend, ImportedTheme, TextMateTheme } from "../backend/types";
import { registerImportedHighlightTheme } from "../highlight/highlighter";

export type NvimDetection = { kind: "checking" } | { kind: "missing" } | { kind: "found"; version: string; schemes: string[] };

export interface ImporterState {
  detection: NvimDetection;
  selected: string | null;
  theme: ImportedTheme | null;
  importing: boolean;
  error: string | null;
  attempt: number;
  detect(): Promise<void>;
  choose(name: string): Promise<void>;
}

export const IMPORT_FAILED = "Could not import that colorscheme.";

/** The highlighter name a preview draws in: never a stored theme's, which keeps its colours until Continue. */
export const previewHighlightName = (name: string) => `nvim:${name}#preview`;

export function createImporterStore(
  backend: () => Promise<Backend> = getBackend,
  register: (name: string, theme: TextMateTheme) => void = registerImportedHighlightTheme,
) {
  let detecting: Promise<void> | null = null;
  const store = createStore<ImporterState>((set, get) => ({
    detection: { kind: "checking" },
    selected: null,
    theme: null,
    importing: false,
    error: null,
    attempt: 0,

    // Once per store, and a store lives as long as one showing of the importer.
    async detect() {
      if (detecting) return detecting;
      set({ detection: { kind: "checking" } });
      detecting = run();
      return detecting;
    },

    async choose(name) {
      const attempt = get().attempt + 1;
      // The shown preview is not this scheme's: it cannot be confirmed while this one imports.
      set({ selected: name, importing: true, error: null, attempt, theme: null });
      const latest = () => get().attempt === attempt;
      try {
        const theme = await (await backend()).importNvimTheme(name);
        if (!latest()) return;
        register(previewHighlightName(theme.name), theme.textmate);
        set({ theme });
      } catch (err) {
        // The back end's texts arrive as plain strings; only a fault of our own carries a message.
        if (latest()) set({ error: err instanceof Error ? err.message : IMPORT_FAILED, theme: null });
      } finally {
        if (latest()) set({ importing: false });
      }
    },
  }));

  async function run(): Promise<void> {
    const { setState: set } = store;
    const api = await backend();
    const version = await api.detectNvim().catch(() => null);
    if (version === null) return set({ detection: { kind: "missing" } });
    const schemes = await api.listNvimColorschemes().catch(() => [] as string[]);
    set({ detection: { kind: "found", version, schemes } });
  }
  return store;
}

export type ImporterStore = ReturnType<typeof createImporterStore>;
