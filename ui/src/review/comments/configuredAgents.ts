// Which agents can open this review, for the comments pane's empty state.
import { useEffect, useState } from "react";
import { getBackend } from "../../backend/getBackend";
import type { Backend } from "../../backend/types";
import type { ConfiguredAgent } from "./CommentsPanel";

/** Asks the three statuses at once; an agent whose status call fails is left out. */
export async function configuredAgents(backend: Backend): Promise<ConfiguredAgent[]> {
  const none = () => null;
  const [claude, skill, codex] = await Promise.all([
    backend.agentStatus().catch(none),
    backend.claudeSkillStatus().catch(none),
    backend.codexStatus().catch(none),
  ]);
  const agents: ConfiguredAgent[] = [];
  if (claude?.connected && skill?.state === "installed") agents.push({ name: "Claude Code", command: "/tavro-review" });
  if (codex?.connected && codex.skillState === "installed") agents.push({ name: "Codex", command: "$tavro" });
  return agents;
}

const NONE: ConfiguredAgent[] = [];

/**
 * The configured agents, asked once per mount, when first `wanted` (the pane
 * that shows them opens: the three status calls stay off the way of an
 * open's diff); an answer after unmounting is dropped.
 */
export function useConfiguredAgents(wanted = true): ConfiguredAgent[] {
  const [agents, setAgents] = useState(NONE);
  const [asked, setAsked] = useState(wanted);
  if (wanted && !asked) setAsked(true);
  useEffect(() => {
    if (!asked) return;
    let mounted = true;
    void getBackend()
      .then(configuredAgents)
      .then(
        (list) => mounted && setAgents(list.length === 0 ? NONE : list),
        () => {},
      );
    return () => {
      mounted = false;
    };
  }, [asked]);
  return agents;
}
