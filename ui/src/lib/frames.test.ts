import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { frameOfItsOwn, UNDRAWN_MS } from "./frames";

describe("frames of their own", () => {
  let frames: Array<() => void>;
  const drawFrame = async () => {
    const due = frames;
    frames = [];
    due.forEach((callback) => callback());
    await vi.advanceTimersByTimeAsync(0);
  };

  beforeEach(() => {
    vi.useFakeTimers();
    frames = [];
    vi.stubGlobal("requestAnimationFrame", (callback: () => void) => frames.push(callback));
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.useRealTimers();
  });

  it("resolves claims in order, each after a frame drawn since the one before", async () => {
    const resolved: number[] = [];
    void frameOfItsOwn().then(() => resolved.push(1));
    void frameOfItsOwn().then(() => resolved.push(2));
    void frameOfItsOwn().then(() => resolved.push(3));
    await vi.advanceTimersByTimeAsync(0);
    expect(resolved).toEqual([]);
    await drawFrame();
    expect(resolved).toEqual([1]);
    await drawFrame();
    expect(resolved).toEqual([1, 2]);
    await drawFrame();
    expect(resolved).toEqual([1, 2, 3]);
  });

  it("goes on without frames when the page draws none", async () => {
    const resolved: number[] = [];
    void frameOfItsOwn().then(() => resolved.push(1));
    void frameOfItsOwn().then(() => resolved.push(2));
    await vi.advanceTimersByTimeAsync(UNDRAWN_MS);
    expect(resolved).toEqual([1]);
    await vi.advanceTimersByTimeAsync(UNDRAWN_MS);
    expect(resolved).toEqual([1, 2]);
  });
});
