import { afterEach, describe, expect, it, vi } from "vitest";
import { createMockBackend, feedbackScore } from "./mockIpc";
import type { ReplyAck } from "./types";

afterEach(() => vi.useRealTimers());

/** Finds a message id whose delivery score falls on the wanted side of 0.2. */
function idWithScore(low: boolean): string {
  for (let i = 0; ; i++) {
    const id = `msg-${i}`;
    if (feedbackScore(id) <= 0.2 === low) return id;
  }
}

describe("fake back end", () => {
  it("scores message ids with the 32-bit string hash", () => {
    expect(feedbackScore("")).toBe(0);
    expect(feedbackScore("a")).toBe(0.097);
    // Overflowing hashes wrap to 32 bits before the absolute value.
    let h = 0;
    for (const ch of "a-long-message-identifier") h = (Math.imul(h, 31) + ch.charCodeAt(0)) | 0;
    expect(feedbackScore("a-long-message-identifier")).toBe((Math.abs(h) % 1000) / 1000);
  });

  it("pages commits by cursor", async () => {
    const api = createMockBackend({ instant: true });
    const first = await api.listCommits("/r/", 10);
    const next = await api.listCommits("/r/", 50, first[9].id);
    expect(first).toHaveLength(10);
    expect(next).toHaveLength(20);
    expect(next[19].parentIds).toEqual([]);
    expect(next[0].id).toBe(first[9].parentIds[0]);
    const gaps = [...first, ...next].slice(1).map((c, i) => ([...first, ...next][i].timestamp - c.timestamp) / 60);
    expect(Math.min(...gaps)).toBeGreaterThanOrEqual(17);
    expect(Math.max(...gaps)).toBeLessThanOrEqual(616);
    expect(new Set([...first, ...next].map((c) => c.authorName)).size).toBe(3);
  });

  it("has five demo repositories and makes up unknown ones", async () => {
    const api = createMockBackend({ instant: true });
    const recents = await api.listRecentRepos();
    expect(recents).toHaveLength(5);
    expect(recents.some((r) => r.isDirty) && recents.some((r) => !r.isDirty)).toBe(true);
    expect(recents.some((r) => r.aheadOfUpstream === null)).toBe(true);
    expect(await api.openRepo("/home/me/projects/widget/")).toMatchObject({
      root: "/home/me/projects/widget/",
      name: "widget",
      branch: "main",
      isDirty: true,
      aheadOfUpstream: 2,
    });
    expect((await api.openRepo("/")).name).toBe("repo");
    expect(await api.pickRepoFolder()).toBe(recents[0].root);
  });

  it("its change set covers every status, a binary file and a large lockfile", async () => {
    const api = createMockBackend({ instant: true });
    const [dirty, clean] = [(await api.listRecentRepos())[0], (await api.listRecentRepos())[2]];
    const diff = await api.workingTreeDiff(dirty.root);
    expect(new Set(diff.files.map((f) => f.status))).toEqual(new Set(["added", "modified", "renamed", "deleted", "typechange"]));
    expect(diff.files.some((f) => f.binary && f.path.endsWith(".png"))).toBe(true);
    expect(diff.files.some((f) => f.lang === "markdown")).toBe(true);
    expect(diff.files.some((f) => f.hunks.some((h) => h.lines.some((l) => l.emphasis?.length)))).toBe(true);
    const lock = diff.files.find((f) => f.path.endsWith("package-lock.json"))!;
    expect(lock.adds).toBeGreaterThan(3000);
    expect(diff.totalAdds).toBe(diff.files.reduce((n, f) => n + f.adds, 0));
    expect((await api.workingTreeDiff(clean.root)).files).toEqual([]);
    expect((await api.commitDiff(dirty.root, "HEAD")).files).toHaveLength(3);
  });

  it("simulates two working-tree changes, each altering the set again", async () => {
    vi.useFakeTimers();
    const api = createMockBackend({ instant: true, changeEveryMs: 1000 });
    const root = "/Users/demo/code/tavro/";
    const before = await api.workingTreeDiff(root);
    let fired = 0;
    await api.onWorkingTreeChanged(root, () => fired++);
    vi.advanceTimersByTime(1000);
    const once = await api.workingTreeDiff(root);
    vi.advanceTimersByTime(5000);
    const twice = await api.workingTreeDiff(root);
    expect(fired).toBe(2);
    expect(once.files[0].adds).toBe(before.files[0].adds + 1);
    expect(twice.files[0].adds).toBe(before.files[0].adds + 2);
  });

  it("acknowledges feedback, completing about four in five", async () => {
    vi.useFakeTimers();
    const api = createMockBackend({ instant: true });
    const acks: ReplyAck[] = [];
    await api.onReplyAck((a) => acks.push(a));
    const high = idWithScore(false);
    const low = idWithScore(true);
    const feedback = (messageId: string) => ({ messageId, repo: "/r/", file: "a.ts", verdict: "comment" as const, body: "x" });
    expect(await api.pushReviewFeedback(feedback(high))).toBe(1);
    await api.pushReviewFeedback(feedback(low));
    vi.advanceTimersByTime(249);
    expect(acks).toEqual([]);
    vi.advanceTimersByTime(3000);
    expect(acks.filter((a) => a.messageId === high).map((a) => a.status)).toEqual(["received", "working", "completed"]);
    expect(acks.find((a) => a.status === "completed")?.detail).toBe("Applied the change.");
    expect(acks.filter((a) => a.messageId === low).map((a) => a.status)).toEqual(["received", "working"]);
  });

  it("can play a review without an owner, or an agent that completes everything with a given reply", async () => {
    vi.useFakeTimers();
    const feedback = { messageId: idWithScore(true), repo: "/r/", file: "a.ts", verdict: "comment" as const, body: "x" };
    const acks: ReplyAck[] = [];
    const unowned = createMockBackend({ instant: true, listeners: 0 });
    await unowned.onReplyAck((a) => acks.push(a));
    expect(await unowned.pushReviewFeedback(feedback)).toBe(0);
    vi.advanceTimersByTime(5000);
    expect(acks).toEqual([]);

    const eager = createMockBackend({ instant: true, completeEvery: true, replyDetail: "Renamed **both**." });
    await eager.onReplyAck((a) => acks.push(a));
    expect(await eager.pushReviewFeedback(feedback)).toBe(1);
    vi.advanceTimersByTime(5000);
    expect(acks.map((a) => a.status)).toEqual(["received", "working", "completed"]);
    expect(acks[2].detail).toBe("Renamed **both**.");
  });

  it("follows the update parameter", async () => {
    expect(await createMockBackend({ instant: true, update: null }).checkForUpdate()).toBeNull();
    await expect(createMockBackend({ instant: true, update: null }).installUpdate()).rejects.toBe("Updates are only available in the installed app.");
    await expect(createMockBackend({ instant: true, update: null }).relaunchApp()).rejects.toBe("Relaunch is only available in the installed app.");
    await expect(createMockBackend({ instant: true, update: "err" }).checkForUpdate()).rejects.toMatch(/request.*latest\.json/);
    expect(await createMockBackend({ instant: true, update: "1" }).checkForUpdate()).toEqual({ version: "9.9.9" });
    expect(await createMockBackend({ instant: true, update: "v2.3.4" }).checkForUpdate()).toEqual({ version: "2.3.4" });

    vi.useFakeTimers();
    const seen: number[] = [];
    const done = createMockBackend({ instant: true, update: "1" }).installUpdate((p) => seen.push(p));
    await vi.runAllTimersAsync();
    await done;
    expect(seen).toEqual([0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100]);
  });

  it("keeps Claude Code unconnected through file installs until it is connected", async () => {
    const api = createMockBackend({ instant: true });
    expect(await api.agentStatus()).toMatchObject({ claudeInstalled: true, claudeVersion: "2.1.177 (Claude Code)", connected: false });
    for (const install of [api.claudeCommandInstall, api.claudeCommandReplace, api.claudeSkillInstall, api.claudeSkillReplace]) {
      await install();
      expect((await api.agentStatus()).connected).toBe(false);
    }
    await api.agentConnect();
    expect((await api.agentStatus()).connected).toBe(true);
    await api.agentDisconnect();
    expect((await api.agentStatus()).connected).toBe(false);
  });

  it("tracks agent connections and install states", async () => {
    const api = createMockBackend({ instant: true });

    expect(await api.codexStatus()).toMatchObject({ codexVersion: "codex-cli 0.146.0", connected: false, skillState: "foreign", currentVersion: "2" });
    await api.codexConnect();
    expect(await api.codexStatus()).toMatchObject({ connected: true, skillState: "installed" });

    await api.claudeCommandInstall();
    expect((await api.claudeCommandStatus()).state).toBe("installed");
    expect((await api.claudeSkillStatus()).legacyCommandPath).not.toBeNull();
    await api.claudeSkillInstall();
    expect((await api.claudeSkillStatus()).state).toBe("installed");
    expect((await api.claudeCommandStatus()).state).toBe("notInstalled");
    await api.claudeSkillUninstall();
    expect((await api.claudeSkillStatus()).state).toBe("notInstalled");
    expect(await api.syncAgentSkills()).toEqual([]);
  });

  it("answers Neovim questions with prepared themes", async () => {
    const api = createMockBackend({ instant: true });
    expect(await api.detectNvim()).toBe("NVIM v0.10.3");
    const schemes = await api.listNvimColorschemes();
    expect(schemes).toEqual(["default", "everforest", "habamax", "kanagawa", "kanagawa-dragon", "rose-pine", "tokyonight"]);
    const known = await api.importNvimTheme("everforest");
    expect(Object.keys(known.cssVars)).toHaveLength(26);
    const other = await api.importNvimTheme("mytheme");
    expect(other.name).toBe("mytheme");
    expect(other.textmate.name).toBe("nvim-mytheme");
    expect(other.cssVars).toEqual((await api.importNvimTheme("kanagawa")).cssVars);
  });
});
