import { Check } from "lucide-react";
import { useEffect, useState } from "react";
import { useStore } from "zustand";
import { Button } from "../kit/button";
import { ErrorBox } from "../kit/error-box";
import { Spinner } from "../kit/spinner";
import { useFocusOnMount } from "../lib/useFocusOnMount";
import { agentStepCopy } from "./agentStep";
import { createAgentsStore } from "./agentsStore";

/** How long the "Connected" view stays before onboarding ends. */
const CONNECTED_MS = 750;

export function AgentStep({ onDone }: { onDone: () => void }) {
  // A store per showing of the step: answers after it was left land nowhere.
  const [store] = useState(() => createAgentsStore());
  const { status, skill, skillStatusError, error, onboarding: phase, wroteSkill } = useStore(store);
  const heading = useFocusOnMount<HTMLHeadingElement>();

  useEffect(() => {
    void store.getState().refresh();
    return () => store.getState().leave();
  }, [store]);

  useEffect(() => {
    if (phase !== "connected") return;
    const timer = setTimeout(onDone, CONNECTED_MS);
    return () => clearTimeout(timer);
  }, [phase, onDone]);

  const connect = () => void store.getState().onboard();

  if (phase === "connected") {
    return (
      <div className="m-auto flex max-w-md flex-col items-center gap-3 px-6 text-center" data-testid="agent-connected">
        <span className="flex size-10 items-center justify-center rounded-full bg-ok/15 text-ok">
          <Check className="size-5" />
        </span>
        <h1 className="text-xl font-semibold text-fg">Connected</h1>
        <p className="text-sm text-fg-muted">
          Claude Code can now open diffs in Tavro and read your comments.
          {wroteSkill && skill && ` The skill was written to ${skill.targetPath}.`}
        </p>
      </div>
    );
  }

  const copy = agentStepCopy(skill?.state ?? null, status?.connected ?? false);
  const connecting = phase === "connecting";
  const shownError = error ?? skillStatusError;
  return (
    <div className="m-auto flex w-full max-w-lg flex-col gap-4 px-6 py-10" data-testid="agent-step">
      <h1 ref={heading} tabIndex={-1} className="text-xl font-semibold text-fg outline-none">
        {copy.headline}
      </h1>
      <p className="text-sm leading-relaxed text-fg-muted">{copy.text}</p>
      {skill && (
        <div className="rounded-md border border-border bg-panel px-3 py-2 text-xs">
          <div className="text-fg-faint">{copy.fileLabel}</div>
          <div className="font-mono break-all text-fg-muted">{skill.targetPath}</div>
          {skill.state === "foreign" && <div className="mt-1 text-danger">This file is not owned by Tavro, so it will not be overwritten.</div>}
        </div>
      )}
      {shownError && <ErrorBox>{shownError}</ErrorBox>}
      <div className="flex items-center gap-2">
        <Button variant="primary" size="lg" disabled={connecting || status === null} onClick={connect}>
          {connecting && <Spinner className="size-4" />}
          {connecting ? "Setting up…" : copy.button}
        </Button>
        <Button variant="ghost" size="lg" disabled={connecting} onClick={onDone}>
          Skip
        </Button>
      </div>
      <p className="text-xs text-fg-faint">You can do this later in Settings.</p>
    </div>
  );
}
