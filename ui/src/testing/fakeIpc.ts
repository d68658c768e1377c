import type { TavroIpc } from "../backend/ipcBridge";

interface Listener {
  event: string;
  handler: number;
}

/**
 * A recording stand-in for the shell's injected bridge object. Unless a test
 * sets its own answer, it keeps event listeners and a watch registry the way
 * the back end does: a second watch of a root changes nothing and one unwatch
 * ends it.
 */
export class FakeIpc implements TavroIpc {
  sent: Array<[string, string]> = [];
  callbacks = new Map<number, (payload: unknown) => void>();
  answers = new Map<string, (args: Record<string, unknown>) => unknown>();
  watched = new Set<string>();
  /** The page's reader of answer texts, once the facade registered it. */
  reader: ((parts: string[]) => unknown) | null = null;
  private listeners = new Map<number, Listener>();
  private gates = new Map<string, Promise<void>>();
  private nextId = 1;
  private nextEventId = 1;

  async invoke(cmd: string, args: Record<string, unknown> = {}) {
    // The shell serialises the arguments, which drops undefined keys.
    const json = JSON.stringify(args);
    this.sent.push([cmd, json]);
    await this.gates.get(cmd);
    const answer = this.answers.get(cmd);
    return answer ? answer(JSON.parse(json)) : this.backEnd(cmd, JSON.parse(json));
  }

  private backEnd(cmd: string, args: Record<string, unknown>): unknown {
    switch (cmd) {
      case "plugin:event|listen": {
        const id = this.nextEventId++;
        this.listeners.set(id, { event: args.event as string, handler: args.handler as number });
        return id;
      }
      case "plugin:event|unlisten":
        this.listeners.delete(args.eventId as number);
        return null;
      case "watch_working_tree":
        this.watched.add(args.root as string);
        return null;
      case "unwatch_working_tree":
        this.watched.delete(args.root as string);
        return null;
      default:
        return null;
    }
  }

  setAnswerReader(read: (parts: string[]) => unknown) {
    this.reader = read;
  }

  /** Answers `cmd` with `parts` of an envelope's text, read as the shell's page script reads them. */
  answerText(cmd: string, parts: string[]) {
    this.answers.set(cmd, () => {
      const envelope = (this.reader ?? ((p: string[]) => JSON.parse(p.join(""))))(parts) as { ok?: boolean; value?: unknown; error?: unknown };
      if (envelope?.ok !== true) throw typeof envelope?.error === "string" ? envelope.error : "malformed answer";
      return envelope.value;
    });
  }

  addCallback(fn: (payload: unknown) => void) {
    const id = this.nextId++;
    this.callbacks.set(id, fn);
    return id;
  }
  dropCallback(id: number) {
    this.callbacks.delete(id);
  }

  /** Calls one callback as the shell does for an event. */
  emit(handler: number, event: string, payload?: unknown) {
    this.callbacks.get(handler)?.({ event, id: 7, payload });
  }

  /** What the back end's watcher does after a change: tells every listener, but only for a watched root. */
  changeWorkingTree(root: string) {
    if (!this.watched.has(root)) return;
    for (const [id, l] of this.listeners) {
      if (l.event === "working-tree-changed") this.callbacks.get(l.handler)?.({ event: l.event, id, payload: { root } });
    }
  }

  /** Holds every answer to `cmd` until the returned function is called. */
  hold(cmd: string): () => void {
    let release!: () => void;
    this.gates.set(cmd, new Promise<void>((resolve) => (release = resolve)));
    return () => {
      this.gates.delete(cmd);
      release();
    };
  }

  commands() {
    return this.sent.map(([cmd]) => cmd);
  }
}
