import { describe, expect, it } from "vitest";
import { createMockBackend, type AgentOptions } from "../backend/mockIpc";
import type { Backend } from "../backend/types";
import { deferred } from "../testing/deferred";
import { createAgentsStore } from "./agentsStore";

/** The fake back end without latency, with some methods replaced and every call recorded. */
function setup(agents: AgentOptions = {}, overrides: Partial<Backend> = {}) {
  const calls: string[] = [];
  const api = { ...createMockBackend({ instant: true, update: null, agents }), ...overrides };
  const recorded = new Proxy(api, {
    get(target, key: string) {
      const value = target[key as keyof Backend];
      return typeof value === "function" ? (...args: unknown[]) => (calls.push(key), (value as (...a: unknown[]) => unknown)(...args)) : value;
    },
  });
  return { store: createAgentsStore(async () => recorded), calls };
}

describe("agent setup state", () => {
  it("reads status, sidecar and skill together; a missing sidecar only hides the snippet", async () => {
    const { store } = setup(
      {},
      { agentSidecarPath: () => Promise.reject("tavro-mcp sidecar not found (looked at /x). In development, run scripts/build-sidecar.sh first.") },
    );
    expect(store.getState().loading).toBe(true);
    await store.getState().load();
    expect(store.getState()).toMatchObject({
      loading: false,
      sidecarPath: null,
      status: { claudeInstalled: true, connected: false },
      skill: { state: "notInstalled" },
    });
  });

  it("keeps why the skill status could not be read, and clears it once a read succeeds", async () => {
    let fail = true;
    const { store } = setup(
      {},
      {
        claudeSkillStatus: () =>
          fail
            ? Promise.reject("Could not locate the Claude config directory: CLAUDE_CONFIG_DIR and the user home are unset.")
            : createMockBackend({ instant: true }).claudeSkillStatus(),
      },
    );
    await store.getState().load();
    expect(store.getState()).toMatchObject({
      skill: null,
      skillStatusError: "Could not locate the Claude config directory: CLAUDE_CONFIG_DIR and the user home are unset.",
    });
    fail = false;
    await store.getState().refresh();
    expect(store.getState()).toMatchObject({ skill: { state: "notInstalled" }, skillStatusError: null });
  });

  it("asks before replacing a foreign skill: Cancel changes nothing, OK backs it up and installs", async () => {
    const asked: unknown[] = [];
    let answer = false;
    const { store, calls } = setup(
      { skill: "foreign" },
      {
        confirmDialog: async (message, options) => (asked.push([message, options]), answer),
      },
    );
    await store.getState().load();
    const path = store.getState().skill!.targetPath;

    await store.getState().runSkill("replace");
    expect(calls).not.toContain("claudeSkillReplace");
    expect(store.getState()).toMatchObject({ skill: { state: "foreign" }, skillPending: false, skillError: null });

    answer = true;
    await store.getState().runSkill("replace");
    expect(calls.filter((c) => c === "claudeSkillReplace")).toHaveLength(1);
    expect(store.getState()).toMatchObject({ skill: { state: "installed" }, skillPending: false });
    expect(asked).toEqual([
      [`Back up ${path} without overwriting any existing backup, then install Tavro's skill?`, { title: "Replace tavro-review skill", kind: "warning" }],
      [`Back up ${path} without overwriting any existing backup, then install Tavro's skill?`, { title: "Replace tavro-review skill", kind: "warning" }],
    ]);
  });

  it("shows a failed action's text unchanged and ends its pending state", async () => {
    const { store } = setup({ skill: "foreign" }, { agentConnect: () => Promise.reject("could not run claude: No such file or directory") });
    await store.getState().load();
    await store.getState().setConnected(true);
    expect(store.getState()).toMatchObject({ error: "could not run claude: No such file or directory", pending: false, status: { connected: false } });
    await store.getState().runSkill("install");
    expect(store.getState().skillError).toMatch(/^Refusing to overwrite .*SKILL\.md because it was not installed by Tavro\.$/);
  });

  it("connect refreshes, so the card shows the new state", async () => {
    const { store, calls } = setup();
    await store.getState().load();
    await store.getState().setConnected(true);
    expect(store.getState().status?.connected).toBe(true);
    expect(calls.slice(-3).sort()).toEqual(["agentConnect", "agentStatus", "claudeSkillStatus"].sort());
  });

  it("drops answers that arrive after the section was left", async () => {
    const status = deferred<Awaited<ReturnType<Backend["agentStatus"]>>>();
    const { store } = setup({}, { agentStatus: () => status.promise });
    const loading = store.getState().load();
    store.getState().leave();
    status.resolve({ claudeInstalled: true, claudeVersion: null, connected: true, installUrl: "https://example.com" });
    await loading;
    expect(store.getState()).toMatchObject({ status: null, loading: true });
  });

  it("Codex: set up while not ready, disconnect once ready; a failure keeps its raw text", async () => {
    const { store, calls } = setup({ codexSkill: "foreign" });
    await store.getState().loadCodex();
    await store.getState().runCodex();
    expect(store.getState().codex).toMatchObject({ connected: true, skillState: "installed" });
    await store.getState().runCodex();
    expect(calls.filter((c) => c.startsWith("codex") && c !== "codexStatus")).toEqual(["codexConnect", "codexDisconnect"]);

    const failing = setup({ codexFailure: "could not back up a to a.bak: Permission denied (os error 13)" });
    await failing.store.getState().loadCodex();
    await failing.store.getState().runCodex();
    expect(failing.store.getState()).toMatchObject({ codexError: "could not back up a to a.bak: Permission denied (os error 13)", codexPending: false });
  });

  const status = (connected: boolean) => async () => ({ claudeInstalled: true, claudeVersion: "2.1.0", connected, installUrl: "https://example.com" });
  it.each<[string, AgentOptions, boolean, string[], boolean]>([
    ["a skill to install goes alone: it registers the server itself", { skill: "notInstalled" }, false, ["claudeSkillInstall"], true],
    ["an older skill is updated alone, also when connected", { skill: "differentVersion" }, true, ["claudeSkillInstall"], true],
    ["an installed skill only needs the connect", { skill: "installed" }, false, ["agentConnect"], false],
    ["a foreign skill is left alone", { skill: "foreign" }, false, ["agentConnect"], false],
    ["nothing to do when connected with the skill in place", { skill: "installed" }, true, [], false],
  ])("onboarding: %s", async (_name, agents, connected, sent, wrote) => {
    const { store, calls } = setup(agents, { agentStatus: status(connected) });
    await store.getState().refresh();
    const before = calls.length;
    await store.getState().onboard();
    expect(calls.slice(before).filter((c) => c === "agentConnect" || c === "claudeSkillInstall")).toEqual(sent);
    expect(store.getState()).toMatchObject({ onboarding: "connected", wroteSkill: wrote, error: null });
  });

  it("onboarding stays busy until its request settles, and a failure can be tried again", async () => {
    const install = deferred<void>();
    const { store } = setup({}, { claudeSkillInstall: () => install.promise });
    await store.getState().refresh();
    const running = store.getState().onboard();
    await Promise.resolve();
    expect(store.getState().onboarding).toBe("connecting");
    install.reject("claude mcp add failed");
    await running;
    expect(store.getState()).toMatchObject({ onboarding: "error", error: "claude mcp add failed", wroteSkill: false });
  });

  it("a connect failure goes once the skill install connected Claude Code", async () => {
    // As the back end does: installing the skill registers the server first.
    let connected = false;
    const { store } = setup(
      {},
      {
        agentConnect: () => Promise.reject("claude mcp add failed"),
        agentStatus: async () => status(connected)(),
        claudeSkillInstall: async () => void (connected = true),
      },
    );
    await store.getState().load();
    await store.getState().setConnected(true);
    expect(store.getState().error).toBe("claude mcp add failed");
    await store.getState().runSkill("install");
    expect(store.getState()).toMatchObject({ status: { connected: true }, error: null });
  });

  it.each([
    ["the confirmation", { confirmDialog: () => Promise.reject("dialog plugin failed") }, "dialog plugin failed"],
    ["the back end", { claudeSkillReplace: () => Promise.reject(new Error("bridge gone")) }, "bridge gone"],
  ] as Array<[string, Partial<Backend>, string]>)("replacing a foreign skill shows a failure of %s", async (_name, overrides, shown) => {
    const { store } = setup({ skill: "foreign" }, { confirmDialog: async () => true, ...overrides });
    await store.getState().load();
    await store.getState().runSkill("replace");
    expect(store.getState()).toMatchObject({ skillError: shown, skillPending: false });
  });
});
