import { Search, X } from "lucide-react";
import { useLayoutEffect, useRef } from "react";
import { searchCounterText } from "./workspaceModel";

export interface SearchBarProps {
  query: string;
  matchCount: number;
  ordinal: number;
  onQuery(text: string): void;
  onPrev(): void;
  /** Enter: closes the bar and keeps the query's marks. */
  onCommit(): void;
  onClose(): void;
}

/** The in-file search over the diff's top right corner. */
export function SearchBar({ query, matchCount, ordinal, onQuery, onPrev, onCommit, onClose }: SearchBarProps) {
  const input = useRef<HTMLInputElement>(null);
  useLayoutEffect(() => {
    input.current?.focus();
    input.current?.select();
  }, []);
  const counter = searchCounterText(query, matchCount, ordinal);
  return (
    <div
      className="absolute top-2 right-4 z-20 flex items-center gap-2 rounded-md border border-border bg-panel-raised px-2 py-1 shadow-md"
      data-testid="search-bar"
    >
      <Search className="size-3.5 text-fg-faint" aria-hidden />
      <input
        ref={input}
        id="diff-search-input"
        name="diff-search-input"
        aria-label="Search in file"
        placeholder="Search in file…"
        className="w-48 bg-transparent text-sm text-fg outline-none placeholder:text-fg-faint"
        value={query}
        onChange={(e) => onQuery(e.target.value)}
        // The field's own keys; the screen's key maps leave fields alone.
        onKeyDown={(e) => {
          const act = e.key === "Enter" ? (e.shiftKey ? onPrev : onCommit) : e.key === "Escape" ? onClose : null;
          if (!act) return;
          e.preventDefault();
          act();
        }}
      />
      <span className="min-w-10 text-right font-mono text-[11px] text-fg-faint tabular-nums" data-testid="search-counter">
        {counter}
      </span>
      <button type="button" aria-label="Close search" className="rounded-sm p-0.5 text-fg-faint hover:text-fg" onClick={onClose}>
        <X className="size-3.5" />
      </button>
    </div>
  );
}
