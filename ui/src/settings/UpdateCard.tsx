import { Check } from "lucide-react";
import type { ReactNode } from "react";
import { Button } from "../kit/button";
import { Spinner } from "../kit/spinner";
import { APP_VERSION } from "../lib/version";
import type { UpdateState } from "../stores/updateMachine";

export type UpdateAction = "check" | "download" | "restart";

export interface UpdateButton {
  label: string;
  action: UpdateAction | null;
  primary: boolean;
}

/** The one button beside the update line, per state; no action while busy. */
export function updateButton(state: UpdateState): UpdateButton {
  switch (state.kind) {
    case "checking":
      return { label: "Checking…", action: null, primary: false };
    case "available":
      return { label: "Download update", action: "download", primary: true };
    case "downloading":
      return { label: "Downloading…", action: null, primary: false };
    case "ready":
      return { label: "Restart to update", action: "restart", primary: true };
    default:
      return { label: "Check for updates", action: "check", primary: false };
  }
}

const mono = (text: ReactNode) => <span className="font-mono">{text}</span>;

function UpdateLine({ state }: { state: UpdateState }) {
  switch (state.kind) {
    case "idle":
      return <span>Tavro {mono(`v${APP_VERSION}`)}</span>;
    case "checking":
      return (
        <>
          <Spinner />
          <span>Checking for updates…</span>
        </>
      );
    case "upToDate":
      return (
        <>
          <Check className="size-3.5 shrink-0 text-ok" aria-hidden />
          <span>
            You’re on the latest version <span className="font-mono text-fg-muted">(v{APP_VERSION})</span>.
          </span>
        </>
      );
    case "available":
      return <span>v{state.version} is available.</span>;
    case "downloading":
      return (
        <>
          <Spinner />
          <span>
            Downloading {mono(`v${state.version}`)}
            {state.percent === null ? "…" : ` · ${state.percent}%`}
          </span>
        </>
      );
    case "ready":
      return <span>v{state.version} is ready.</span>;
    case "error":
      return <span className="text-danger">{state.message}</span>;
  }
}

/** The download's progress: a sweeping bar until its size is known. */
function UpdateProgress({ percent }: { percent: number | null }) {
  return (
    <div
      role="progressbar"
      aria-label="Update download"
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={percent ?? undefined}
      className="relative h-1 w-full overflow-hidden rounded-full bg-border"
    >
      {percent === null ? (
        <div className="absolute inset-y-0 left-0 w-1/3 animate-tavro-sweep rounded-full bg-accent" />
      ) : (
        <div className="h-full rounded-full bg-accent transition-[width] duration-200" style={{ width: `${percent}%` }} />
      )}
    </div>
  );
}

export interface UpdateCardProps {
  state: UpdateState;
  onAction(action: UpdateAction): void;
}

export function UpdateCard({ state, onAction }: UpdateCardProps) {
  const button = updateButton(state);
  return (
    <div className="flex flex-col gap-3 rounded-lg border border-border bg-panel p-4" data-testid="update-card">
      <div className="flex items-center gap-3">
        <p className="flex min-w-0 flex-1 items-center gap-1.5 text-sm text-fg" data-testid="update-line">
          <UpdateLine state={state} />
        </p>
        <Button
          size="sm"
          variant={button.primary ? "primary" : "secondary"}
          disabled={button.action === null}
          onClick={() => button.action && onAction(button.action)}
        >
          {button.label}
        </Button>
      </div>
      {state.kind === "downloading" && <UpdateProgress percent={state.percent} />}
    </div>
  );
}
