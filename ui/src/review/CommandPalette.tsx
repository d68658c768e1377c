import { Check } from "lucide-react";
import { memo, useCallback, useRef, type ReactNode } from "react";
import type { FileDiff, FileStatus } from "../backend/types";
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
import type { SourceKind } from "../stores/sourceActions";
import { useTheme } from "../theme/useTheme";
import { statusLetter } from "./fileStatus";
import { baseName, fileItemValue, paletteScore } from "./paletteScore";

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

/** Files, commands and themes, found by typing; choosing one runs it and closes the palette. */
export function CommandPalette(props: CommandPaletteProps) {
  const { open, onOpenChange, files, currentThemeId, currentSourceKind } = props;
  const { themes } = useTheme();
  const run = (action: () => void) => () => {
    action();
    onOpenChange(false);
  };
  const latest = useRef(props);
  latest.current = props;
  const selectFile = useCallback((path: string) => {
    latest.current.onSelectFile(path);
    latest.current.onOpenChange(false);
  }, []);

  return (
    <CommandMenuDialog open={open} onOpenChange={onOpenChange} label="Search files and commands" filter={paletteScore}>
      <CommandMenuInput id="command-palette-input" name="command-palette-input" placeholder="Search files and commands…" />
      <CommandMenuList>
        <CommandMenuEmpty>No matches.</CommandMenuEmpty>
        <CommandMenuGroup heading="View">
          {views.map((v) => (
            <Item key={v.value} value={v.value} onSelect={run(() => props.onSetViewMode(v.mode))} end={<Kbd>{v.key}</Kbd>}>
              {v.text}
            </Item>
          ))}
        </CommandMenuGroup>
        <CommandMenuGroup heading="Source">
          {sources.map((s) => (
            <Item
              key={s.value}
              value={s.value}
              onSelect={run(() => props.onSetSource(s.kind))}
              end={s.kind === currentSourceKind ? <Check className="size-4 text-accent" aria-label="current" /> : null}
            >
              {s.text}
            </Item>
          ))}
          <Item value="switch repository" onSelect={run(props.onSwitchRepo)}>
            Switch repository…
          </Item>
          <Item value="q quit close repository" onSelect={run(props.onSwitchRepo)} end={<Kbd keys={[":q"]} />}>
            Close repository
          </Item>
        </CommandMenuGroup>
        <CommandMenuGroup heading="Theme">
          {themes.map((t) => (
            <Item key={t.id} value={`theme ${t.name}`} onSelect={run(() => props.onSelectTheme(t.id))}>
              {t.name}
              {t.id === currentThemeId && <span className="text-xs text-fg-faint">active</span>}
            </Item>
          ))}
        </CommandMenuGroup>
        <FileGroup files={files} onSelect={selectFile} />
      </CommandMenuList>
    </CommandMenuDialog>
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

// Thousands of file items: they are drawn again only when the files change,
// not on every key of the search.
const FileGroup = memo(function FileGroup({ files, onSelect }: { files: readonly FileDiff[]; onSelect(path: string): void }) {
  return (
    <CommandMenuGroup heading="Files">
      {files.map((f) => (
        <FileItem key={f.path} file={f} onSelect={onSelect} />
      ))}
    </CommandMenuGroup>
  );
});

function FileItem({ file, onSelect }: { file: FileDiff; onSelect(path: string): void }) {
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
}
