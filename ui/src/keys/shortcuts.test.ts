import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { createShortcutLayer, type KeyLayer } from "./shortcuts";

/** An element that lies inside the selectors of `inside` (itself included). */
class FakeElement {
  constructor(
    readonly tagName: string,
    private readonly inside: string[] = [],
  ) {}
  isContentEditable = false;
  getAttribute() {
    return null;
  }
  closest(selector: string) {
    const own = this.tagName.toLowerCase();
    return selector.split(", ").some((s) => s === own || this.inside.includes(s)) ? this : null;
  }
}

const saved = (globalThis as { HTMLElement?: unknown }).HTMLElement;
beforeAll(() => {
  (globalThis as { HTMLElement?: unknown }).HTMLElement = FakeElement;
});
afterAll(() => {
  (globalThis as { HTMLElement?: unknown }).HTMLElement = saved;
});

const targets = {
  page: () => new FakeElement("BODY"),
  button: () => new FakeElement("BUTTON"),
  input: () => new FakeElement("INPUT"),
  dialog: () => new FakeElement("BUTTON", ['[role="dialog"]']),
  listbox: () => new FakeElement("DIV", ['[role="listbox"]']),
};

interface Press {
  key: string;
  on?: keyof typeof targets;
  /** A dialog is open on the page. */
  dialogOpen?: boolean;
  /** The focused element's own handler took the press before it bubbled to the window. */
  elementTook?: boolean;
}

/** Registers one recording handler per `[name, layer, takes, fields]` and replays a press through the window's phases. */
function run(handlers: [string, KeyLayer, (key: string) => boolean, boolean?][], press: Press) {
  const listeners: { fn: (e: KeyboardEvent) => void; capture: boolean }[] = [];
  const window = {
    addEventListener: (_: string, fn: (e: KeyboardEvent) => void, capture?: boolean) => listeners.push({ fn, capture: capture === true }),
    removeEventListener: () => {},
  };
  const root = { querySelector: () => (press.dialogOpen ? ({} as Element) : null) };
  const layer = createShortcutLayer(root);
  layer.install(window as unknown as EventTarget);
  const seen: string[] = [];
  for (const [name, kind, takes, fields] of handlers) layer.register(kind, (e) => (seen.push(name), takes(e.key)), { fields });

  let stopped = false;
  const event: { key: string; target: unknown; defaultPrevented: boolean; preventDefault(): void; stopImmediatePropagation(): void } = {
    key: press.key,
    target: targets[press.on ?? "page"](),
    defaultPrevented: false,
    preventDefault() {
      event.defaultPrevented = true;
    },
    stopImmediatePropagation() {
      stopped = true;
    },
  };
  const dispatch = (capture: boolean) => {
    for (const l of listeners.filter((l) => l.capture === capture)) if (!stopped) l.fn(event as unknown as KeyboardEvent);
  };
  dispatch(true);
  if (!stopped && press.elementTook) event.preventDefault();
  dispatch(false);
  return { seen, prevented: event.defaultPrevented };
}

const escapeOnly = (key: string) => key === "Escape";
const never = () => false;
const always = () => true;

describe("the shortcut layer's precedence", () => {
  it.each<[string, Parameters<typeof run>[0], Press, string[], boolean]>([
    [
      "the newest overlay sees Escape first and nothing else does",
      [
        ["screen", "screen", always],
        ["palette", "overlay", escapeOnly],
        ["flags", "overlay", escapeOnly],
      ],
      { key: "Escape", on: "dialog" },
      ["flags"],
      true,
    ],
    [
      "an overlay that does not take a key passes it on to the app chords",
      [
        ["flags", "overlay", escapeOnly],
        ["chord", "app", always],
      ],
      { key: "f" },
      ["flags", "chord"],
      true,
    ],
    ["app chords work inside a field", [["chord", "app", always]], { key: "k", on: "input" }, ["chord"], true],
    ["a plain press on the page reaches the screen", [["screen", "screen", always]], { key: "Enter" }, ["screen"], true],
    ["Enter on a focused button is the button's", [["screen", "screen", always]], { key: "Enter", on: "button" }, [], false],
    ["Space on a focused button is the button's", [["screen", "screen", always]], { key: " ", on: "button" }, [], false],
    ["other keys on a focused button reach the screen", [["screen", "screen", always]], { key: "j", on: "button" }, ["screen"], true],
    ["a press typed into a field skips plain screen maps", [["screen", "screen", always]], { key: "j", on: "input" }, [], false],
    ["a screen map that asks for fields gets their presses", [["insert", "screen", always, true]], { key: "j", on: "input" }, ["insert"], true],
    ["a press inside a dialog skips the screen", [["screen", "screen", always]], { key: "Enter", on: "dialog", dialogOpen: true }, [], false],
    ["an open dialog keeps presses on the page from the screen", [["screen", "screen", always]], { key: "Enter", dialogOpen: true }, [], false],
    ["a press inside a list is the list's", [["screen", "screen", always]], { key: "ArrowDown", on: "listbox" }, [], false],
    ["a press the focused element handled skips the screen", [["screen", "screen", always]], { key: "j", elementTook: true }, [], true],
    [
      "a screen map that declines leaves the press to the next one",
      [
        ["first", "screen", never],
        ["second", "screen", always],
      ],
      { key: "j" },
      ["first", "second"],
      true,
    ],
    ["an untaken press keeps its default action", [["screen", "screen", never]], { key: "x" }, ["screen"], false],
  ])("%s", (_name, handlers, press, seen, prevented) => {
    expect(run(handlers, press)).toEqual({ seen, prevented });
  });

  it("a removed handler sees nothing", () => {
    const layer = createShortcutLayer({ querySelector: () => null });
    const listeners: ((e: KeyboardEvent) => void)[] = [];
    layer.install({
      addEventListener: (_: string, fn: (e: KeyboardEvent) => void) => listeners.push(fn),
      removeEventListener: () => {},
    } as unknown as EventTarget);
    const seen: string[] = [];
    const remove = layer.register("overlay", () => void seen.push("overlay"));
    remove();
    listeners[0]({ key: "Escape", target: null } as unknown as KeyboardEvent);
    expect(seen).toEqual([]);
  });
});
