import { describe, expect, it } from "vitest";
import { wantsNextPage } from "./commitPaging";

describe("the commit list's next-page trigger", () => {
  it.each([
    { drawn: undefined, loaded: 50, complete: false, want: false, why: "nothing drawn yet" },
    { drawn: 37, loaded: 50, complete: false, want: false, why: "the drawn rows stop short of the end" },
    { drawn: 49, loaded: 50, complete: false, want: true, why: "the drawn rows reach the last commit" },
    { drawn: 49, loaded: 50, complete: true, want: false, why: "the history has ended" },
    { drawn: 0, loaded: 0, complete: false, want: false, why: "the first page is still on its way" },
  ])("$why", ({ drawn, loaded, complete, want }) => {
    expect(wantsNextPage(drawn, loaded, complete)).toBe(want);
  });
});
