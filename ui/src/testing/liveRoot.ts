// A live React root in Vitest's node environment, over the little of a
// document that React's DOM renderer touches when it mounts and updates
// plain elements. Enough to count re-renders (a Profiler or a counter in a
// component); no layout or events, and every box is empty.
import { act, type ReactNode } from "react";
import { createRoot } from "react-dom/client";

class FakeNode {
  childNodes: FakeNode[] = [];
  parentNode: FakeNode | null = null;
  textContent = "";
  style = new FakeStyle();
  scrollTop = 0;
  scrollLeft = 0;
  readonly clientHeight = 0;
  readonly clientWidth = 0;
  readonly scrollHeight = 0;
  readonly offsetHeight = 0;
  readonly offsetWidth = 0;
  private readonly attributes = new Map<string, string>();
  constructor(
    readonly nodeType: number,
    readonly nodeName: string,
    readonly ownerDocument: FakeDocument,
  ) {}
  get tagName() {
    return this.nodeName;
  }
  get nodeValue() {
    return this.textContent;
  }
  set nodeValue(text: string) {
    this.textContent = text;
  }
  get firstChild(): FakeNode | null {
    return this.childNodes[0] ?? null;
  }
  get lastChild(): FakeNode | null {
    return this.childNodes.at(-1) ?? null;
  }
  get nextSibling(): FakeNode | null {
    const siblings = this.parentNode?.childNodes;
    return siblings ? (siblings[siblings.indexOf(this) + 1] ?? null) : null;
  }
  appendChild(child: FakeNode) {
    return this.insertBefore(child, null);
  }
  insertBefore(child: FakeNode, before: FakeNode | null) {
    child.parentNode?.removeChild(child);
    const at = before ? this.childNodes.indexOf(before) : -1;
    this.childNodes.splice(at < 0 ? this.childNodes.length : at, 0, child);
    child.parentNode = this;
    return child;
  }
  removeChild(child: FakeNode) {
    this.childNodes.splice(this.childNodes.indexOf(child), 1);
    child.parentNode = null;
    return child;
  }
  setAttribute(name: string, value: unknown) {
    this.attributes.set(name, String(value));
  }
  removeAttribute(name: string) {
    this.attributes.delete(name);
  }
  getAttribute(name: string) {
    return this.attributes.get(name) ?? null;
  }
  hasAttribute(name: string) {
    return this.attributes.has(name);
  }
  addEventListener() {}
  removeEventListener() {}
  getBoundingClientRect() {
    return { top: 0, left: 0, right: 0, bottom: 0, width: 0, height: 0, x: 0, y: 0 };
  }
  scrollTo() {}
  contains(other: FakeNode | null): boolean {
    for (let n = other; n; n = n.parentNode) if (n === this) return true;
    return false;
  }
}

class FakeStyle {
  [name: string]: unknown;
  setProperty(name: string, value: string) {
    this[name] = value;
  }
  removeProperty(name: string) {
    delete this[name];
  }
}

class FakeDocument {
  readonly nodeType = 9;
  readonly activeElement = null;
  readonly defaultView = {
    document: this,
    HTMLIFrameElement: class {},
    event: undefined,
    setTimeout: globalThis.setTimeout,
    clearTimeout: globalThis.clearTimeout,
    requestAnimationFrame: (fn: (t: number) => void) => globalThis.setTimeout(() => fn(performance.now()), 0) as unknown as number,
    cancelAnimationFrame: (id: number) => globalThis.clearTimeout(id),
    addEventListener() {},
    removeEventListener() {},
  };
  get ownerDocument() {
    return this;
  }
  createElement(name: string) {
    return new FakeNode(1, name.toUpperCase(), this);
  }
  createElementNS(_namespace: string, name: string) {
    return new FakeNode(1, name, this);
  }
  createTextNode(text: string) {
    const node = new FakeNode(3, "#text", this);
    node.textContent = text;
    return node;
  }
  addEventListener() {}
  removeEventListener() {}
}

export interface LiveRoot {
  render(node: ReactNode): Promise<void>;
  /** Runs `fn` (a store update, say) and lets React finish what it caused. */
  act(fn: () => void | Promise<void>): Promise<void>;
  unmount(): Promise<void>;
  /** The attribute `name` of each drawn element that has it, in document order. */
  attributes(name: string): string[];
}

/** A root whose renders and updates run to the end before each call resolves. */
export function liveRoot(): LiveRoot {
  const scope = globalThis as { window?: unknown; IS_REACT_ACT_ENVIRONMENT?: boolean };
  const document = new FakeDocument();
  scope.window ??= document.defaultView;
  // Components that reach for the page's document (Radix does) find this one.
  (scope as { document?: unknown }).document ??= document;
  scope.IS_REACT_ACT_ENVIRONMENT = true;
  const container = document.createElement("div");
  const root = createRoot(container as unknown as Element);
  const attributes = (node: FakeNode, name: string): string[] => [
    ...(node.hasAttribute(name) ? [node.getAttribute(name)!] : []),
    ...node.childNodes.flatMap((child) => attributes(child, name)),
  ];
  const run = (fn: () => void | Promise<void>) => act(async () => void (await fn()));
  return {
    render: (node) => run(() => root.render(node)),
    act: run,
    unmount: () => run(() => root.unmount()),
    attributes: (name) => attributes(container, name),
  };
}
