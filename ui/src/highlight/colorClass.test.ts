import { beforeAll, describe, expect, it } from "vitest";

const rules: string[] = [];

beforeAll(() => {
  // Only what the module touches of a page: one style element and its sheet.
  const sheet = { cssRules: rules, insertRule: (rule: string, at: number) => rules.splice(at, 0, rule) };
  (globalThis as { document?: unknown }).document = {
    createElement: () => ({ dataset: {}, sheet }),
    head: { append: () => undefined },
  };
});

describe("token colour classes", () => {
  it("gives each hex colour one class with one rule, and a colour seen again its class", async () => {
    const { colorClass } = await import("./colorClass");
    const red = colorClass("#FF0000");
    const blue = colorClass("#00f");
    expect(red).toBeDefined();
    expect(blue).not.toBe(red);
    expect(colorClass("#FF0000")).toBe(red);
    expect(rules).toEqual([`.${red} { color: #FF0000; }`, `.${blue} { color: #00f; }`]);
  });

  it.each(["rgb(0, 0, 255)", "red", "#ff0000; } body { display: none", "#12", "#12345", ""])(
    "leaves %j to the span's own style, adding no rule",
    async (colour) => {
      const { colorClass } = await import("./colorClass");
      const before = rules.length;
      expect(colorClass(colour)).toBeUndefined();
      expect(rules.length).toBe(before);
    },
  );
});
