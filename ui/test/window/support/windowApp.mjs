// The shared journeys' engine adapter (see test/journeys/) over a window journey.
import { Keys } from "./journey.mjs";

// The journeys name keys as the browser does.
const ALIASES = { ArrowDown: "Down", ArrowUp: "Up", ArrowLeft: "Left", ArrowRight: "Right" };
const keyOf = (name) => Keys[ALIASES[name] ?? name] ?? name;

/** Drives the journeys through WebDriver: real clicks, keys and mouse drags in the window. */
export function windowApp(j) {
  const d = j.driver;
  return {
    run: (fn, ...args) => d.execute(`return (${fn.toString()})(...arguments)`, args),
    click: (selector) => j.click(selector),
    press: (...keys) => j.keys(...keys.map(keyOf)),
    chord: (...keys) => j.chord(...keys.map(keyOf)),
    type: (text) => j.keys(text),
    screenshot: (name) => j.screenshot(name),
    resize: (width, height) => d.cmd("POST", "/window/rect", { width, height }),
    /** Moves the pointer over the middle of the element, as a reader rests it there. */
    async hover(selector) {
      const [x, y] = await d.execute(
        "const r = document.querySelector(arguments[0]).getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]",
        [selector],
      );
      const move = { type: "pointerMove", origin: "viewport", x: Math.round(x), y: Math.round(y), duration: 100 };
      await d.cmd("POST", "/actions", { actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [move] }] });
      await d.cmd("DELETE", "/actions");
    },
    async wheel(selector, deltaY) {
      const [x, y] = await d.execute(
        "const r = document.querySelector(arguments[0]).getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]",
        [selector],
      );
      const scroll = { type: "scroll", origin: "viewport", x: Math.round(x), y: Math.round(y), deltaX: 0, deltaY, duration: 100 };
      await d.cmd("POST", "/actions", { actions: [{ type: "wheel", id: "wheel", actions: [scroll] }] });
      await d.cmd("DELETE", "/actions");
    },
    async drag(from, to) {
      const [a, b] = await d.execute(
        "return [arguments[0], arguments[1]].map((s) => { const r = document.querySelector(s).getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; })",
        [from, to],
      );
      const at = (x, y, duration = 0) => ({ type: "pointerMove", origin: "viewport", x: Math.round(x), y: Math.round(y), duration });
      const actions = [
        at(a[0] + 2, a[1] + a[3] / 2),
        { type: "pointerDown", button: 0 },
        at(b[0] + Math.min(b[2], 40), b[1] + b[3] / 2, 150),
        { type: "pointerUp", button: 0 },
      ];
      await d.cmd("POST", "/actions", { actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions }] });
      await d.cmd("DELETE", "/actions");
    },
  };
}
