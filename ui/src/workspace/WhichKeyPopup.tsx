import { Kbd } from "../kit/kbd";
import type { WhichKeyPrefix } from "../nav/vimKeys";

const prefixes: Record<WhichKeyPrefix, { label: string; keys: Array<[string, string]> }> = {
  g: { label: "g", keys: [["g", "top of file · 5gg → line 5"]] },
  z: {
    label: "z",
    keys: [
      ["a", "toggle fold"],
      ["o", "open fold"],
      ["c", "close fold"],
      ["R", "open all"],
      ["M", "close all"],
    ],
  },
  "ctrl-w": {
    label: "Ctrl-w",
    keys: [
      ["h", "focus left pane"],
      ["l", "focus right pane"],
    ],
  },
};

/** What may follow a pending prefix, shown just above the status bar. */
export function WhichKeyPopup({ prefix }: { prefix: WhichKeyPrefix | null }) {
  if (prefix === null) return null;
  const { label, keys } = prefixes[prefix];
  return (
    <div
      role="status"
      aria-label={`${label} prefix`}
      className="pointer-events-none fixed bottom-7 left-2 z-40 flex w-56 flex-col gap-1 rounded-md border border-border bg-panel-raised p-2 text-xs shadow-lg"
    >
      <div className="flex items-center gap-2 text-fg-muted">
        <Kbd>{label}</Kbd>
        <span>then…</span>
      </div>
      {keys.map(([key, text]) => (
        <div key={key} className="flex items-center gap-2">
          <Kbd>{key}</Kbd>
          <span className="text-fg-muted">{text}</span>
        </div>
      ))}
    </div>
  );
}
