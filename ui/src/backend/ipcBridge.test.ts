import { describe, expect, it } from "vitest";
import { diffModel, fileDiff } from "../testing/diffModels";
import { FakeIpc } from "../testing/fakeIpc";
import { cut, lazyAnswer, plainAnswer } from "../testing/wireAnswers";
import { createIpcBridge } from "./ipcBridge";

const flush = () => new Promise((r) => setTimeout(r, 0));

describe("desktop bridge", () => {
  it("sends camelCase arguments and leaves undefined ones out", async () => {
    const ipc = new FakeIpc();
    const api = createIpcBridge(ipc);
    await api.listCommits("/r/", 50);
    await api.listCommits("/r/", 50, "abc");
    await api.completeOpenDiff("req-1");
    await api.completeOpenDiff("req-2", "no such repo");
    await api.rangeDiff("/r/", "main", "HEAD");
    expect(ipc.sent).toEqual([
      ["list_commits", '{"root":"/r/","limit":50}'],
      ["list_commits", '{"root":"/r/","limit":50,"cursor":"abc"}'],
      ["complete_open_diff", '{"requestId":"req-1"}'],
      ["complete_open_diff", '{"requestId":"req-2","error":"no such repo"}'],
      ["range_diff", '{"root":"/r/","base":"main","head":"HEAD"}'],
    ]);
  });

  it("passes the back end's error string through unchanged", async () => {
    const ipc = new FakeIpc();
    ipc.answers.set("open_repo", () => {
      throw "not a git repository: /tmp";
    });
    await expect(createIpcBridge(ipc).openRepo("/tmp")).rejects.toBe("not a git repository: /tmp");
  });

  it("reads the shell's answers with the page's own reader, plain or lazy, whole or in parts", async () => {
    const ipc = new FakeIpc();
    const api = createIpcBridge(ipc);
    const diff = diffModel([fileDiff("a.ts"), fileDiff("b.ts", "\u00e9")]);
    ipc.answerText("working_tree_diff", cut(lazyAnswer(diff), 7));
    expect(await api.workingTreeDiff("/r/")).toEqual(diff);
    ipc.answerText("commit_diff", [plainAnswer(diff)]);
    expect(await api.commitDiff("/r/", "HEAD")).toEqual(diff);
    ipc.answerText("range_diff", cut(JSON.stringify({ ok: false, error: "unknown revision: nope" }), 5));
    await expect(api.rangeDiff("/r/", "nope", "HEAD")).rejects.toBe("unknown revision: nope");
  });

  it("watches a root and hears only its own events", async () => {
    const ipc = new FakeIpc();
    ipc.answers.set("plugin:event|listen", () => 41);
    let heard = 0;
    const stop = await createIpcBridge(ipc).onWorkingTreeChanged("/r/", () => heard++);
    expect(ipc.sent.slice(0, 2)).toEqual([
      ["watch_working_tree", '{"root":"/r/"}'],
      ["plugin:event|listen", '{"event":"working-tree-changed","target":"any","handler":1}'],
    ]);
    ipc.emit(1, "working-tree-changed", { root: "/other/" });
    ipc.emit(1, "working-tree-changed", { root: "/r/" });
    ipc.emit(1, "working-tree-changed");
    expect(heard).toBe(2);
    stop();
    ipc.emit(1, "working-tree-changed", { root: "/r/" });
    expect(heard).toBe(2);
    expect(ipc.sent.slice(2)).toEqual([
      ["plugin:event|unlisten", '{"event":"working-tree-changed","eventId":41}'],
      ["unwatch_working_tree", '{"root":"/r/"}'],
    ]);
  });

  it("registers no listener when the watch cannot start, and swallows a failed unwatch", async () => {
    const ipc = new FakeIpc();
    ipc.answers.set("watch_working_tree", () => {
      throw "inotify watch limit reached";
    });
    const api = createIpcBridge(ipc);
    await expect(api.onWorkingTreeChanged("/r/", () => {})).rejects.toBe("inotify watch limit reached");
    expect(ipc.commands()).toEqual(["watch_working_tree"]);
    expect(ipc.callbacks.size).toBe(0);

    ipc.answers.delete("watch_working_tree");
    ipc.answers.set("unwatch_working_tree", () => {
      throw "poisoned lock: another task failed inside";
    });
    const stop = await api.onWorkingTreeChanged("/r/", () => {});
    expect(() => stop()).not.toThrow();
    await flush();
  });

  it("shares one back-end watch among the subscribers of a root", async () => {
    const ipc = new FakeIpc();
    const api = createIpcBridge(ipc);
    const heard = { a: 0, b: 0, other: 0 };
    const release = ipc.hold("watch_working_tree");
    const starting = [api.onWorkingTreeChanged("/r/", () => heard.a++), api.onWorkingTreeChanged("/r/", () => heard.b++)];
    await flush();
    release();
    const [stopA, stopB] = await Promise.all(starting);
    const stopOther = await api.onWorkingTreeChanged("/other/", () => heard.other++);
    const watches = () => ipc.sent.filter(([cmd]) => cmd.endsWith("watch_working_tree"));
    expect(watches()).toEqual([
      ["watch_working_tree", '{"root":"/r/"}'],
      ["watch_working_tree", '{"root":"/other/"}'],
    ]);

    // The first to leave keeps the back end watching for the other.
    stopA();
    stopA();
    await flush();
    expect(ipc.watched).toEqual(new Set(["/r/", "/other/"]));
    ipc.changeWorkingTree("/r/");
    expect(heard).toEqual({ a: 0, b: 1, other: 0 });

    stopB();
    stopOther();
    await flush();
    expect(ipc.watched.size).toBe(0);
    expect(watches().slice(2)).toEqual([
      ["unwatch_working_tree", '{"root":"/r/"}'],
      ["unwatch_working_tree", '{"root":"/other/"}'],
    ]);

    // Watching again after the last one left starts a new back-end watch.
    const again = await api.onWorkingTreeChanged("/r/", () => heard.a++);
    expect(ipc.watched.has("/r/")).toBe(true);
    ipc.changeWorkingTree("/r/");
    expect(heard.a).toBe(1);
    again();
  });

  it("a failed watch fails everyone waiting on it, and the next subscriber tries again", async () => {
    const ipc = new FakeIpc();
    const api = createIpcBridge(ipc);
    ipc.answers.set("watch_working_tree", () => {
      throw "No such file or directory";
    });
    const release = ipc.hold("watch_working_tree");
    const starting = [api.onWorkingTreeChanged("/gone/", () => {}), api.onWorkingTreeChanged("/gone/", () => {})];
    release();
    for (const s of starting) await expect(s).rejects.toBe("No such file or directory");
    expect(ipc.commands()).toEqual(["watch_working_tree"]);
    expect(ipc.callbacks.size).toBe(0);

    ipc.answers.delete("watch_working_tree");
    const stop = await api.onWorkingTreeChanged("/gone/", () => {});
    expect(ipc.watched.has("/gone/")).toBe(true);
    stop();
    await flush();
    expect(ipc.watched.size).toBe(0);
  });

  it("a listener that cannot be registered gives its share of the watch back", async () => {
    const ipc = new FakeIpc();
    ipc.answers.set("plugin:event|listen", () => {
      throw "event plugin gone";
    });
    await expect(createIpcBridge(ipc).onWorkingTreeChanged("/r/", () => {})).rejects.toBe("event plugin gone");
    await flush();
    expect(ipc.commands()).toEqual(["watch_working_tree", "plugin:event|listen", "unwatch_working_tree"]);
    expect(ipc.watched.size).toBe(0);
  });

  it("hands open-diff requests and reply acks over only when they carry a payload", async () => {
    const ipc = new FakeIpc();
    const api = createIpcBridge(ipc);
    const got: unknown[] = [];
    await api.onOpenDiff((r) => got.push(r));
    await api.onReplyAck((a) => got.push(a));
    ipc.emit(1, "tavro://open-diff");
    ipc.emit(1, "tavro://open-diff", { requestId: "q", repo: "/r/", source: { kind: "workingTree" } });
    ipc.emit(2, "tavro://reply-ack", { messageId: "m", status: "received" });
    expect(got).toEqual([
      { requestId: "q", repo: "/r/", source: { kind: "workingTree" } },
      { messageId: "m", status: "received" },
    ]);
  });

  it("installs only an update kept from the last check", async () => {
    const ipc = new FakeIpc();
    const api = createIpcBridge(ipc);
    await expect(api.installUpdate()).rejects.toBe("No update to install. Check again.");
    ipc.answers.set("plugin:updater|check", () => ({ update: 3, version: "1.0.1", currentVersion: "0.14.0", date: null, notes: "" }));
    expect(await api.checkForUpdate()).toEqual({ version: "1.0.1" });

    const seen: number[] = [];
    ipc.answers.set("plugin:updater|download_and_install", (args) => {
      const cb = ipc.callbacks.get(args.progress as number)!;
      cb({ event: "Started", data: { contentLength: 200 } });
      cb({ event: "Progress", data: { chunkLength: 50 } });
      cb({ event: "Progress", data: { chunkLength: 150 } });
      cb({ event: "Finished" });
      expect(args.update).toBe(3);
      return null;
    });
    await api.installUpdate((p) => seen.push(p));
    expect(seen).toEqual([25, 100, 100]);
    expect(ipc.callbacks.size).toBe(0);

    ipc.answers.set("plugin:updater|check", () => null);
    expect(await api.checkForUpdate()).toBeNull();
    await expect(api.installUpdate()).rejects.toBe("No update to install. Check again.");
  });

  it("without a content length reports only the final 100", async () => {
    const ipc = new FakeIpc();
    const api = createIpcBridge(ipc);
    ipc.answers.set("plugin:updater|check", () => ({ update: 1, version: "2.0.0" }));
    await api.checkForUpdate();
    ipc.answers.set("plugin:updater|download_and_install", (args) => {
      const cb = ipc.callbacks.get(args.progress as number)!;
      cb({ event: "Started", data: { contentLength: null } });
      cb({ event: "Progress", data: { chunkLength: 10 } });
      cb({ event: "Finished" });
      return null;
    });
    const seen: number[] = [];
    await api.installUpdate((p) => seen.push(p));
    expect(seen).toEqual([100]);
  });

  it("drives the dialog, opener and process plugins", async () => {
    const ipc = new FakeIpc();
    const api = createIpcBridge(ipc);
    ipc.answers.set("plugin:dialog|open", () => "/home/me/repo");
    expect(await api.pickRepoFolder()).toBe("/home/me/repo");
    ipc.answers.set("plugin:dialog|open", () => null);
    expect(await api.pickRepoFolder()).toBeNull();
    ipc.answers.set("plugin:dialog|message", () => true);
    expect(await api.confirmDialog("Replace the skill?", { title: "Tavro", kind: "warning" })).toBe(true);
    ipc.answers.set("plugin:dialog|message", () => false);
    expect(await api.confirmDialog("Replace?")).toBe(false);
    await api.openUrl("https://example.com/");
    await api.relaunchApp();
    expect(ipc.sent.filter(([cmd]) => cmd !== "plugin:dialog|open")).toEqual([
      ["plugin:dialog|message", '{"message":"Replace the skill?","title":"Tavro","kind":"warning","buttons":"OkCancel"}'],
      ["plugin:dialog|message", '{"message":"Replace?","kind":"info","buttons":"OkCancel"}'],
      ["plugin:opener|open_url", '{"url":"https://example.com/"}'],
      ["plugin:process|restart", "{}"],
    ]);
    expect(ipc.sent[0]).toEqual(["plugin:dialog|open", '{"directory":true,"multiple":false}']);
  });
});
