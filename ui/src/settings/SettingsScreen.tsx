import { ArrowLeft } from "lucide-react";
import { Button } from "../kit/button";

// Placeholder until the settings screen lands; it keeps the agreed props.
export function SettingsScreen({ onBack }: { onBack: () => void }) {
  return (
    <div className="flex h-11 shrink-0 items-center gap-3 border-b border-border bg-panel px-3" data-tavro-drag-region>
      <Button variant="ghost" size="sm" onClick={onBack}>
        <ArrowLeft className="size-4" />
        Back to review
      </Button>
      <h1 className="pointer-events-none text-sm font-semibold">Settings</h1>
    </div>
  );
}
