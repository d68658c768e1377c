// Token colours as classes of one style sheet instead of each span's own style
// attribute: WebKit shares no computed style between elements with a style
// attribute, so every coloured span of every row drawn cost a style of its own.

const HEX = /^#([0-9a-f]{3,4}|[0-9a-f]{6}|[0-9a-f]{8})$/i;
const names = new Map<string, string>();
let sheet: CSSStyleSheet | null = null;

function rules(): CSSStyleSheet {
  if (!sheet) {
    const element = document.createElement("style");
    element.dataset.tokenColours = "";
    document.head.append(element);
    sheet = element.sheet!;
  }
  return sheet;
}

/** The class that gives text `color`, or undefined for a colour that is not a hex value. */
export function colorClass(color: string): string | undefined {
  const known = names.get(color);
  if (known !== undefined || !HEX.test(color)) return known;
  const name = `tavro-tc${names.size}`;
  const css = rules();
  css.insertRule(`.${name} { color: ${color}; }`, css.cssRules.length);
  names.set(color, name);
  return name;
}
