import { describe, expect, it } from "vitest";
import { droppedPath } from "./droppedPath";

const drop = (files: object[], uriList = "") => ({ files: files as unknown as FileList, getData: (t: string) => (t === "text/uri-list" ? uriList : "") });

describe("dropped path", () => {
  it.each([
    ["the file's own path", drop([{ name: "app", path: "/home/me/app" }]), "/home/me/app"],
    ["a file: URI, decoded, comments skipped", drop([], "# from the file manager\r\nfile:///home/me/my%20app\r\n"), "/home/me/my app"],
    ["a localhost file: URI", drop([], "file://localhost/srv/app"), "/srv/app"],
    ["a remote file: URI", drop([], "file://server/srv/app"), null],
    ["a web address", drop([], "https://example.com/app"), null],
    ["a file without a path", drop([{ name: "app" }]), null],
    ["no data", null, null],
  ])("%s", (_, data, path) => {
    expect(droppedPath(data)).toBe(path);
  });
});
