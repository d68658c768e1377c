import { Check } from "lucide-react";
import { useVirtualizer } from "@tanstack/react-virtual";
import { memo, useCallback, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from "react";
import type { DiffSource, FileDiff, FileStatus } from "../backend/types";
import {
  CommandMenuDialog,
  CommandMenuEmpty,
  CommandMenuGroup,
  CommandMenuInput,
  CommandMenuItem,
  CommandMenuList,
  CommandMenuShortcut,
} from "../kit/command-menu";
import { Kbd } from "../kit/kbd";
import type { ViewMode } from "../stores/settings";
import { useTheme } from "../theme/useTheme";
import { statusLetter } from "./fileStatus";
import { baseName, fileItemValue, rankPalette } from "./paletteScore";

type SourceKind = DiffSource["kind"];

export interface CommandPaletteProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  files: readonly FileDiff[];
  currentThemeId: string;
  currentSourceKind: SourceKind;
  onSelectFile(path: string): void;
  onSetSource(kind: SourceKind): void;
  onSetViewMode(mode: ViewMode): void;
  onSelectTheme(themeId: string): void;
  onSwitchRepo(): void;
}

const views: Array<{ mode: ViewMode; text: string; value: string; key: string }> = [
  { mode: "unified", text: "Unified view", value: "toggle unified view", key: "u" },
  { mode: "split", text: "Split view", value: "toggle split view", key: "s" },
];

const sources: Array<{ kind: SourceKind; text: string; value: string }> = [
  { kind: "workingTree", text: "Working tree", value: "review working tree" },
  { kind: "commit", text: "Commit", value: "review a commit" },
  { kind: "range", text: "Range", value: "review a range" },
  { kind: "branchVsBase", text: "Branch", value: "review a branch" },
];

// The palette's letters follow the diff's colours, not the file tree's.
const statusClass: Record<FileStatus, string> = {
  added: "text-add-fg",
  deleted: "text-del-fg",
  renamed: "text-accent",
  modified: "text-warn",
  typechange: "text-warn",
};

// Every file is listed, but only the rows near the list's viewport are drawn:
// all of 5,000 drawn on every key would take seconds.
const FILE_ROW_HEIGHT = 36;
const FILE_OVERSCAN = 12;

interface Entry {
  value: string;
  node: ReactNode;
}

// The list is ranked here; cmdk would still score every item it draws as it
// registers, with a score nothing reads.
const unscored = () => 1;

/** Files, commands and themes, found by typing; choosing one runs it and closes the palette. */
export function CommandPalette(props: CommandPaletteProps) {
  const { open, onOpenChange } = props;
  return (
    <CommandMenuDialog open={open} onOpenChange={onOpenChange} label="Search files and commands" shouldFilter={false} filter={unscored}>
      <PaletteBody {...props} />
    </CommandMenuDialog>
  );
}

// Mounted while the palette is open, so each opening starts on an empty search.
function PaletteBody(props: CommandPaletteProps) {
  const { files, currentThemeId, currentSourceKind } = props;
  const { themes } = useTheme();
  // The list's element in state: the file rows draw once it exists.
  const [list, setList] = useState<HTMLDivElement | null>(null);
  const [search, setSearch] = useState("");
  const latest = useRef(props);
  latest.current = props;
  const run = useCallback(
    (action: (p: CommandPaletteProps) => void) => () => {
      action(latest.current);
      latest.current.onOpenChange(false);
    },
    [],
  );

  const commands = useMemo(() => {
    const entry = (value: string, onSelect: () => void, text: ReactNode, end?: ReactNode): Entry => ({
      value,
      node: (
        <Item key={value} value={value} onSelect={onSelect} end={end}>
          {text}
        </Item>
      ),
    });
    const check = <Check className="size-4 text-accent" aria-label="current" />;
    return {
      view: views.map((v) =>
        entry(
          v.value,
          run((p) => p.onSetViewMode(v.mode)),
          v.text,
          <Kbd>{v.key}</Kbd>,
        ),
      ),
      source: [
        ...sources.map((s) =>
          entry(
            s.value,
            run((p) => p.onSetSource(s.kind)),
            s.text,
            s.kind === currentSourceKind ? check : null,
          ),
        ),
        entry(
          "switch repository",
          run((p) => p.onSwitchRepo()),
          "Switch repository…",
        ),
        entry(
          "q quit close repository",
          run((p) => p.onSwitchRepo()),
          "Close repository",
          <Kbd keys={[":q"]} />,
        ),
      ],
      theme: themes.map((t) =>
        entry(
          `theme ${t.name}`,
          run((p) => p.onSelectTheme(t.id)),
          <>
            {t.name}
            {t.id === currentThemeId && <span className="text-xs text-fg-faint">active</span>}
          </>,
        ),
      ),
    };
  }, [run, themes, currentThemeId, currentSourceKind]);

  const selectFile = useCallback((path: string) => run((p) => p.onSelectFile(path))(), [run]);
  const fileEntries = useMemo(
    () => files.map((f): Entry => ({ value: fileItemValue(f.path), node: <FileItem key={f.path} file={f} onSelect={selectFile} /> })),
    [files, selectFile],
  );

  // Ranked once per search: the palette renders more than once for a key.
  const query = search.trim();
  const groups = useMemo(
    () =>
      rankPalette(
        [
          { heading: "View", items: commands.view },
          { heading: "Source", items: commands.source },
          { heading: "Theme", items: commands.theme },
          { heading: "Files", items: fileEntries },
        ],
        query,
      ),
    [commands, fileEntries, query],
  );

  return (
    <>
      <CommandMenuInput
        id="command-palette-input"
        name="command-palette-input"
        placeholder="Search files and commands…"
        value={search}
        onValueChange={setSearch}
      />
      <CommandMenuList ref={setList}>
        <CommandMenuEmpty>No matches.</CommandMenuEmpty>
        {groups.map((g) => (
          <CommandMenuGroup key={g.heading} heading={g.heading}>
            {g.heading === "Files" ? <VirtualEntries entries={g.items} scroller={list} /> : g.items.map((e) => e.node)}
          </CommandMenuGroup>
        ))}
      </CommandMenuList>
    </>
  );
}

/**
 * The file rows near the list's viewport. The list's highlight moves through
 * the rows drawn and scrolls the highlighted one into view, which draws the
 * rows beyond it, so the arrow keys reach every file.
 */
function VirtualEntries({ entries, scroller }: { entries: readonly Entry[]; scroller: HTMLDivElement | null }) {
  const box = useRef<HTMLDivElement>(null);
  // Where the rows start within the scrolled list, below the other groups.
  const [offset, setOffset] = useState(0);
  useLayoutEffect(() => {
    const el = box.current;
    if (scroller && el) setOffset(el.getBoundingClientRect().top - scroller.getBoundingClientRect().top + scroller.scrollTop);
  });
  const virtual = useVirtualizer({
    count: entries.length,
    getScrollElement: () => scroller,
    estimateSize: () => FILE_ROW_HEIGHT,
    overscan: FILE_OVERSCAN,
    scrollMargin: offset,
  });
  return (
    <div ref={box} className="relative w-full" style={{ height: virtual.getTotalSize() }}>
      {virtual.getVirtualItems().map((item) => (
        // Rows are one line each, so their height is known and nothing is measured.
        <div
          key={entries[item.index].value}
          data-index={item.index}
          className="absolute left-0 w-full overflow-hidden"
          style={{ top: item.start - offset, height: FILE_ROW_HEIGHT }}
        >
          {entries[item.index].node}
        </div>
      ))}
    </div>
  );
}

function Item({ value, onSelect, end, children }: { value: string; onSelect(): void; end?: ReactNode; children: ReactNode }) {
  return (
    <CommandMenuItem value={value} onSelect={onSelect}>
      {children}
      {end && <CommandMenuShortcut>{end}</CommandMenuShortcut>}
    </CommandMenuItem>
  );
}

const FileItem = memo(function FileItem({ file, onSelect }: { file: FileDiff; onSelect(path: string): void }) {
  const name = baseName(file.path);
  const dir = file.path.slice(0, file.path.length - name.length);
  return (
    <CommandMenuItem value={fileItemValue(file.path)} onSelect={() => onSelect(file.path)}>
      <span className="min-w-0 truncate font-mono text-[13px]">
        {dir && <span className="text-fg-faint">{dir}</span>}
        {name}
      </span>
      <CommandMenuShortcut className={"font-bold " + statusClass[file.status]}>{statusLetter(file.status)}</CommandMenuShortcut>
    </CommandMenuItem>
  );
});
