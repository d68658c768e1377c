import { afterEach, describe, expect, it, vi } from "vitest";
import { liveRoot } from "../testing/liveRoot";
import { DrawBoundary } from "./draw-boundary";

function Part({ broken }: { broken: boolean }) {
  if (broken) throw new Error("cannot draw");
  return <span data-drawn="yes" />;
}

describe("DrawBoundary", () => {
  afterEach(() => vi.restoreAllMocks());

  // The review reads this to drop INSERT and the comments pane's block when the file's composer went with the file.
  it("tells when it catches, when another key draws again, and when it goes while holding a failure", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const caught = vi.fn();
    const root = liveRoot();
    await root.render(
      <DrawBoundary message="x" resetKey="a" onCaught={caught}>
        <Part broken />
      </DrawBoundary>,
    );
    expect(caught.mock.calls).toEqual([[true]]);
    expect(root.attributes("data-testid")).toEqual(["draw-failed"]);

    await root.render(
      <DrawBoundary message="x" resetKey="b" onCaught={caught}>
        <Part broken={false} />
      </DrawBoundary>,
    );
    expect(caught.mock.calls).toEqual([[true], [false]]);
    expect(root.attributes("data-drawn")).toEqual(["yes"]);

    await root.render(
      <DrawBoundary message="x" resetKey="c" onCaught={caught}>
        <Part broken />
      </DrawBoundary>,
    );
    await root.unmount();
    expect(caught.mock.calls).toEqual([[true], [false], [true], [false]]);
  });
});
