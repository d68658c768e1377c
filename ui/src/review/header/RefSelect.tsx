import * as Select from "@radix-ui/react-select";
import { GitBranch, Tag } from "lucide-react";
import { useMemo } from "react";
import { VirtualSelect } from "../../kit/select";
import { cn } from "../../lib/cn";
import { refKind, refOptions, type RefKind } from "./headerText";

export interface RefSelectProps {
  value: string | null;
  onChange: (name: string) => void;
  branches: readonly string[];
  tags: readonly string[];
  label: string;
  /** Defaults to the label. */
  placeholder?: string;
  className?: string;
}

function RefIcon({ kind, className }: { kind: RefKind; className?: string }) {
  const Icon = kind === "tag" ? Tag : GitBranch;
  return <Icon className={cn("size-3.5 shrink-0 text-fg-faint", className)} data-ref-kind={kind} aria-hidden />;
}

/** A select over a repository's branches, then its tags, each with its icon. */
export function RefSelect({ value, onChange, branches, tags, label, placeholder = label, className }: RefSelectProps) {
  const options = useMemo(() => refOptions(branches, tags), [branches, tags]);
  return (
    // The value's own span (Radix drops its class) may shrink, so a long ref ends in an ellipsis before the chevron.
    <VirtualSelect
      value={value}
      onValueChange={onChange}
      options={options}
      renderOption={refRow}
      triggerProps={{ "aria-label": label, className: cn("w-full min-w-0 overflow-hidden [&>span:first-child]:flex [&>span:first-child]:min-w-0", className) }}
    >
      <Select.Value placeholder={placeholder}>
        {value && (
          <span className="flex min-w-0 items-center gap-1.5">
            <RefIcon kind={refKind(value, tags)} />
            <span className="truncate font-mono text-xs">{value}</span>
          </span>
        )}
      </Select.Value>
    </VirtualSelect>
  );
}

function refRow({ value, kind }: { value: string; kind: RefKind }) {
  return (
    <span className="flex items-center gap-1.5">
      <RefIcon kind={kind} />
      <span className="font-mono text-xs whitespace-nowrap">{value}</span>
    </span>
  );
}
