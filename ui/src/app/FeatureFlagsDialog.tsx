import * as Dialog from "@radix-ui/react-dialog";
import { Flag } from "lucide-react";
import { DialogContent, DialogDescription, DialogHeader, DialogTitle } from "../kit/dialog";
import { Switch } from "../kit/switch";
import { flagDefinitions, useFlagsStore, type FlagDefinition } from "../stores/flagsStore";

export interface FeatureFlagsDialogProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  definitions?: FlagDefinition[];
}

export function FeatureFlagsDialog({ open, onOpenChange, definitions = flagDefinitions }: FeatureFlagsDialogProps) {
  const flags = useFlagsStore((s) => s.flags);
  const toggleFlag = useFlagsStore((s) => s.toggleFlag);
  return (
    <Dialog.Root open={open} onOpenChange={onOpenChange}>
      <DialogContent data-testid="feature-flags">
        <DialogHeader>
          <DialogTitle className="flex items-center gap-2">
            <Flag className="size-4 text-fg-faint" />
            Feature flags
          </DialogTitle>
          <DialogDescription>Local to this machine. For testing unreleased features.</DialogDescription>
        </DialogHeader>
        {definitions.length === 0 ? (
          <p className="rounded-md border border-dashed border-border px-4 py-5 text-sm text-fg-muted">
            No feature flags right now — every surface is shipped. New unreleased features will appear here to toggle.
          </p>
        ) : (
          <ul className="flex flex-col divide-y divide-border">
            {definitions.map((def) => (
              <FlagRow key={def.key} flag={def} on={flags[def.key] === true} onToggle={() => toggleFlag(def.key)} />
            ))}
          </ul>
        )}
      </DialogContent>
    </Dialog.Root>
  );
}

/** One flag: its label and description beside the switch that toggles it. */
export function FlagRow({ flag, on, onToggle }: { flag: FlagDefinition; on: boolean; onToggle: () => void }) {
  return (
    <li className="flex items-center gap-4 py-3">
      <div className="min-w-0 flex-1">
        <div className="text-sm font-medium text-fg">{flag.label}</div>
        <div className="text-xs text-fg-muted">{flag.description}</div>
      </div>
      <Switch checked={on} onCheckedChange={onToggle} aria-label={`Toggle ${flag.label}`} data-flag={flag.key} />
    </li>
  );
}
