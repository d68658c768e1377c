import type { ImportedTheme } from "../backend/types";

// Placeholder until the importer lands; it keeps the agreed props.
export function NeovimImporter(_props: { onCreate: (theme: ImportedTheme) => void }) {
  return <p className="text-sm text-fg-muted" data-testid="nvim-importer">Neovim import is not available yet.</p>;
}
