// Token colours as classes instead of each span's own style attribute: WebKit
// shares no computed style between elements with a style attribute, so every
// coloured span of every row drawn cost a style of its own.
//
// New colours come in a style element of their own, appended after every other
// sheet. A rule inserted into a sheet already on the page makes WebKit rebuild
// all its rules and restyle the page, 30 to 40 ms in the window each time; an
// appended sheet is only added to what it has.

const HEX = /^#([0-9a-f]{3,4}|[0-9a-f]{6}|[0-9a-f]{8})$/i;
const names = new Map<string, string>();
let pending: string[] = [];

function appendPending() {
  const element = document.createElement("style");
  element.dataset.tokenColours = "";
  element.textContent = pending.join("\n");
  pending = [];
  document.head.append(element);
}

/** The class that gives text `color`, or undefined for a colour that is not a hex value. */
export function colorClass(color: string): string | undefined {
  const known = names.get(color);
  if (known !== undefined || !HEX.test(color)) return known;
  const name = `tavro-tc${names.size}`;
  // The colours one render meets go in together, before the page is styled.
  if (pending.length === 0) queueMicrotask(appendPending);
  pending.push(`.${name} { color: ${color}; }`);
  names.set(color, name);
  return name;
}
