import { Check, Copy } from "lucide-react";
import { useEffect, useRef, useState, type ReactNode } from "react";
import { useStore } from "zustand";
import type { ClaudeSkillStatus } from "../backend/types";
import { Badge } from "../kit/badge";
import { Button } from "../kit/button";
import { ErrorBox } from "../kit/error-box";
import { cn } from "../lib/cn";
import { codexCardText, codexFailureSentence, legacyCommandNote, mcpSnippet, skillCardText } from "./agentText";
import { createAgentsStore, type AgentsState, type AgentsStore } from "./agentsStore";

const card = "rounded-lg border border-border bg-panel p-4";
const okCard = "border-ok/25 bg-ok/8";
const dangerCard = "border-danger/30 bg-danger/8";

function Placeholder({ className }: { className: string }) {
  return <div className={cn("animate-tavro-pulse rounded-lg text-panel-raised", className)} data-testid="agent-placeholder" />;
}

function Group({ title, description, children }: { title: string; description: string; children: ReactNode }) {
  return (
    <section className="flex flex-col gap-3" aria-label={title}>
      <div>
        <h3 className="text-sm font-semibold text-fg">{title}</h3>
        <p className="text-xs text-fg-muted">{description}</p>
      </div>
      {children}
    </section>
  );
}

/** Claude Code, Codex and other MCP clients: what each reports and the one action that fits. */
export function AgentSetupCards() {
  // A store per showing: answers still on their way when the section is left land nowhere.
  const [store, setStore] = useState<AgentsStore | null>(null);
  useEffect(() => {
    const shown = createAgentsStore();
    setStore(shown);
    void shown.getState().load();
    void shown.getState().loadCodex();
    return () => shown.getState().leave();
  }, []);
  return store ? <AgentCardsView store={store} /> : null;
}

export function AgentCardsView({ store }: { store: AgentsStore }) {
  const s = useStore(store);
  return (
    <div className="flex flex-col gap-6" data-testid="agent-setup">
      <Group title="Claude Code" description="Open a review with /tavro-review from any new Claude Code session.">
        <ClaudeGroup s={s} store={store} />
      </Group>
      <Group title="Codex" description="Install the Codex review command and connect it to Tavro on this machine.">
        <CodexGroup s={s} store={store} />
      </Group>
      {s.sidecarPath !== null && (
        <Group title="Other" description="Use the Tavro MCP sidecar with another compatible client.">
          <OtherClient path={s.sidecarPath} />
        </Group>
      )}
    </div>
  );
}

interface GroupProps {
  s: AgentsState;
  store: AgentsStore;
}

function ClaudeGroup({ s, store }: GroupProps) {
  if (s.loading || !s.status) {
    return (
      <>
        <Placeholder className="h-20" />
        <Placeholder className="h-28" />
        <Placeholder className="h-4 w-2/3" />
        <Placeholder className="h-4 w-1/2" />
      </>
    );
  }
  const { status } = s;
  const act = store.getState();
  return (
    <>
      {!status.claudeInstalled ? (
        <div className={card} data-testid="claude-card">
          <p className="text-sm text-fg">Claude Code isn't installed. Install it, then connect from here.</p>
          <a
            href={status.installUrl}
            className="mt-2 inline-block text-sm text-accent hover:underline"
            onClick={(e) => {
              e.preventDefault();
              void act.openInstallPage();
            }}
          >
            Install Claude Code
          </a>
        </div>
      ) : status.connected ? (
        <div className={cn(card, okCard, "flex flex-col gap-2")} data-testid="claude-card">
          <div className="flex items-start gap-3">
            <div className="min-w-0 flex-1">
              <p className="text-sm text-fg">
                <span className="font-medium text-ok">Connected.</span> Claude Code opens diffs in Tavro and reads your comments.
              </p>
              {status.claudeVersion && <p className="mt-1 font-mono text-xs text-fg-muted">{status.claudeVersion}</p>}
            </div>
            <Button variant="ghost" size="sm" disabled={s.pending || s.skillPending} onClick={() => void act.setConnected(false)}>
              {s.pending ? "Disconnecting…" : "Disconnect"}
            </Button>
          </div>
          {/* A failed disconnect leaves the card connected; its reason shows here. */}
          {s.error && <ErrorBox>{s.error}</ErrorBox>}
        </div>
      ) : (
        <div className={cn(card, "flex flex-col gap-2")} data-testid="claude-card">
          <div className="flex items-center gap-3">
            <p className="min-w-0 flex-1 text-sm text-fg">Let Claude Code open diffs here and read your review comments.</p>
            <Button variant="primary" size="sm" disabled={s.pending || s.skillPending} onClick={() => void act.setConnected(true)}>
              {s.pending ? "Connecting…" : "Connect"}
            </Button>
          </div>
          {status.claudeVersion && <p className="font-mono text-xs text-fg-muted">Found {status.claudeVersion}</p>}
          {s.error && <ErrorBox>{s.error}</ErrorBox>}
        </div>
      )}
      {s.skill ? (
        <SkillCard skill={s.skill} connected={status.connected} pending={s.skillPending} busy={s.pending} error={s.skillError} store={store} />
      ) : (
        s.skillStatusError !== null && (
          <div className={cn(card, dangerCard, "flex flex-col gap-2")} data-testid="skill-card">
            <p className="text-sm font-medium text-danger">Claude Code review skill unavailable</p>
            <p className="text-sm text-fg-muted">Tavro could not resolve or inspect the skill file.</p>
            <p className="font-mono text-xs break-all text-fg-muted">{s.skillStatusError}</p>
          </div>
        )
      )}
    </>
  );
}

/** `pending`: a skill action runs; `busy`: a connect or disconnect does, which also holds the button. */
function SkillCard(props: { skill: ClaudeSkillStatus; connected: boolean; pending: boolean; busy: boolean; error: string | null; store: AgentsStore }) {
  const { skill } = props;
  const text = skillCardText(skill.state, props.connected);
  return (
    <div className={cn(card, "flex flex-col gap-2", skill.state === "foreign" && dangerCard)} data-testid="skill-card" data-state={skill.state}>
      <div className="flex items-start gap-3">
        <p className="min-w-0 flex-1 text-sm text-fg">
          <span className="font-medium">Claude Code review skill.</span> {text.sentence}
        </p>
        <Button
          variant={text.primary ? "primary" : "secondary"}
          size="sm"
          disabled={props.pending || props.busy}
          onClick={() => void props.store.getState().runSkill(text.action)}
        >
          {props.pending ? text.busy : text.button}
        </Button>
      </div>
      <div className="text-xs text-fg-muted">
        {text.fileLabel}
        <p className="font-mono break-all text-fg" data-testid="skill-target-path">
          {skill.targetPath}
        </p>
      </div>
      {skill.legacyCommandPath && (
        <div className="text-xs text-fg-muted">
          {legacyCommandNote(skill.state)}
          <p className="font-mono break-all text-fg" data-testid="legacy-command-path">
            {skill.legacyCommandPath}
          </p>
        </div>
      )}
      {props.error && <ErrorBox>{props.error}</ErrorBox>}
    </div>
  );
}

function CodexGroup({ s, store }: GroupProps) {
  const { codex } = s;
  const failure = s.codexError && (
    <div role="alert" title={s.codexError} className="rounded-md border border-danger/30 bg-danger/10 px-3 py-2 text-xs text-danger" data-testid="codex-error">
      {codexFailureSentence(s.codexError)}
    </div>
  );
  if (!codex) {
    return (
      <>
        <Placeholder className="h-20" />
        {failure}
      </>
    );
  }
  if (!codex.codexInstalled) {
    return (
      <div className={card} data-testid="codex-card">
        <p className="text-sm text-fg-muted">Codex CLI is not installed.</p>
      </div>
    );
  }
  const text = codexCardText(codex);
  return (
    <div className={cn(card, "flex flex-col gap-2", text.ready && okCard)} data-testid="codex-card">
      <div className="flex items-start gap-3">
        <div className="min-w-0 flex-1">
          <p className="text-sm text-fg">
            <span className={cn("font-medium", text.ready && "text-ok")}>{text.headline}</span> {text.sentence}
          </p>
          {codex.skillPath && codex.skillState !== "installed" && (
            <p className="mt-1 truncate font-mono text-xs text-fg-muted" title={codex.skillPath} data-testid="codex-skill-path">
              {codex.skillPath}
            </p>
          )}
          {codex.codexVersion && <p className="mt-1 font-mono text-xs text-fg-muted">{codex.codexVersion}</p>}
        </div>
        <Button variant={text.ready ? "ghost" : "primary"} size="sm" disabled={s.codexPending} onClick={() => void store.getState().runCodex()}>
          {s.codexPending ? "Working…" : text.button}
        </Button>
      </div>
      {failure}
    </div>
  );
}

function OtherClient({ path }: { path: string }) {
  const snippet = mcpSnippet(path);
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(snippet);
    } catch {
      return;
    }
    setCopied(true);
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setCopied(false), 1500);
  };
  return (
    <div className={cn(card, "flex flex-col gap-2")} data-testid="other-card">
      <div className="flex items-center gap-2">
        <p className="min-w-0 flex-1 text-sm text-fg">Using another MCP client? Add this to its config.</p>
        <Badge size="sm" mono>
          cursor · windsurf · …
        </Badge>
      </div>
      <div className="relative">
        <pre className="overflow-x-auto rounded-md border border-border bg-code-bg p-3 pr-24 font-mono text-xs text-fg" data-testid="mcp-snippet">
          {snippet}
        </pre>
        <Button size="sm" variant="secondary" className="absolute top-2 right-2" onClick={() => void copy()}>
          {copied ? <Check className="size-3.5 text-ok" aria-hidden /> : <Copy className="size-3.5" aria-hidden />}
          {copied ? "Copied" : "Copy config"}
        </Button>
      </div>
    </div>
  );
}
