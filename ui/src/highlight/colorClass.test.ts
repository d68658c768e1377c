import { beforeAll, describe, expect, it } from "vitest";

// The style elements appended to the page's head, in order.
const appended: { textContent: string }[] = [];
const settled = () => new Promise<void>((resolve) => queueMicrotask(resolve));

beforeAll(() => {
  // Only what the module touches of a page: style elements and the head.
  (globalThis as { document?: unknown }).document = {
    createElement: () => ({ dataset: {}, textContent: "" }),
    head: { append: (element: { textContent: string }) => appended.push(element) },
  };
});

describe("token colour classes", () => {
  it("gives each hex colour one class, a colour seen again its class, and the colours of one moment one sheet", async () => {
    const { colorClass } = await import("./colorClass");
    const red = colorClass("#FF0000");
    const blue = colorClass("#00f");
    expect(red).toBeDefined();
    expect(blue).not.toBe(red);
    expect(colorClass("#FF0000")).toBe(red);
    await settled();
    expect(appended.map((e) => e.textContent)).toEqual([`.${red} { color: #FF0000; }\n.${blue} { color: #00f; }`]);
  });

  it("puts a colour first seen later in a sheet of its own after the others, leaving the earlier sheets as they were", async () => {
    const { colorClass } = await import("./colorClass");
    const before = appended.map((e) => e.textContent);
    const green = colorClass("#00ff00");
    await settled();
    expect(appended.slice(0, before.length).map((e) => e.textContent)).toEqual(before);
    expect(appended.slice(before.length).map((e) => e.textContent)).toEqual([`.${green} { color: #00ff00; }`]);
  });

  it.each(["rgb(0, 0, 255)", "red", "#ff0000; } body { display: none", "#12", "#12345", ""])(
    "leaves %j to the span's own style, adding no rule",
    async (colour) => {
      const { colorClass } = await import("./colorClass");
      const before = appended.length;
      expect(colorClass(colour)).toBeUndefined();
      await settled();
      expect(appended.length).toBe(before);
    },
  );
});
