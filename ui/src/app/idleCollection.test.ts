import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { collectWhenIdle, type IdleCollection, QUIET_MS } from "./idleCollection";

describe("collectWhenIdle", () => {
  let target: EventTarget;
  let collect: ReturnType<typeof vi.fn<() => void>>;
  let idle: IdleCollection;
  const input = (type = "keydown") => target.dispatchEvent(new Event(type));

  beforeEach(() => {
    vi.useFakeTimers();
    target = new EventTarget();
    collect = vi.fn<() => void>();
    idle = collectWhenIdle(target, collect);
  });
  afterEach(() => {
    idle.stop();
    vi.useRealTimers();
  });

  it("collects once per pause in input, never without input", () => {
    vi.advanceTimersByTime(QUIET_MS * 5);
    expect(collect).not.toHaveBeenCalled();

    input("pointerdown");
    vi.advanceTimersByTime(QUIET_MS - 1);
    expect(collect).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(collect).toHaveBeenCalledTimes(1);

    vi.advanceTimersByTime(QUIET_MS * 5);
    expect(collect).toHaveBeenCalledTimes(1);
    input("wheel");
    vi.advanceTimersByTime(QUIET_MS);
    expect(collect).toHaveBeenCalledTimes(2);
  });

  it("waits while input goes on, counting from the last event", () => {
    // Scrolling: an event a frame for longer than the quiet time.
    for (let t = 0; t < QUIET_MS * 2; t += 16) {
      input("scroll");
      vi.advanceTimersByTime(16);
    }
    expect(collect).not.toHaveBeenCalled();
    vi.advanceTimersByTime(QUIET_MS - 17);
    expect(collect).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(collect).toHaveBeenCalledTimes(1);
  });

  it("counts reported activity as input: a diff reloaded with nobody at the window is collected after", () => {
    for (let reload = 1; reload <= 3; reload++) {
      idle.activity();
      vi.advanceTimersByTime(QUIET_MS / 2);
      expect(collect).toHaveBeenCalledTimes(reload - 1);
      vi.advanceTimersByTime(QUIET_MS / 2);
      expect(collect).toHaveBeenCalledTimes(reload);
    }
    // Input and activity together still make one pause.
    idle.activity();
    vi.advanceTimersByTime(QUIET_MS / 2);
    input();
    vi.advanceTimersByTime(QUIET_MS / 2);
    expect(collect).toHaveBeenCalledTimes(3);
    vi.advanceTimersByTime(QUIET_MS / 2);
    expect(collect).toHaveBeenCalledTimes(4);
  });

  it("stops listening and drops a pending collection when stopped", () => {
    input();
    idle.activity();
    idle.stop();
    vi.advanceTimersByTime(QUIET_MS * 2);
    input();
    vi.advanceTimersByTime(QUIET_MS * 2);
    expect(collect).not.toHaveBeenCalled();
  });
});
