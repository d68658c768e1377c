import { describe, expect, it } from "vitest";
import type { FileStatus } from "../backend/types";
import { relativeTime, statusLabel, statusLetter, statusTone } from "./fileStatus";

describe("file status vocabulary", () => {
  it.each<[FileStatus, string, string, string]>([
    ["added", "A", "Added", "ok"],
    ["modified", "M", "Modified", "warn"],
    ["deleted", "D", "Deleted", "danger"],
    ["renamed", "R", "Renamed", "accent"],
    ["typechange", "T", "Type changed", "warn"],
  ])("%s is %s, %s, %s", (status, letter, label, tone) => {
    expect([statusLetter(status), statusLabel(status), statusTone(status)]).toEqual([letter, label, tone]);
  });
});

describe("relativeTime", () => {
  const now = 1_800_000_000;
  it.each([
    [0, "just now"],
    [44, "just now"],
    [45, "1m"],
    [50, "1m"],
    [89, "1m"],
    [90, "2m"],
    [59 * 60 + 29, "59m"],
    [59 * 60 + 30, "1h"],
    [90 * 60, "2h"],
    [23 * 3600 + 1799, "23h"],
    [23 * 3600 + 1800, "1d"],
    [29 * 86400, "29d"],
    [45 * 86400, "2mo"],
    [11 * 2592000, "11mo"],
    [12 * 2592000, "1y"],
    [3 * 31536000, "3y"],
  ])("%i seconds ago is %s", (age, text) => {
    expect(relativeTime(now - age, now)).toBe(text);
  });

  it("a time in the future counts as just now", () => {
    expect(relativeTime(now + 500, now)).toBe("just now");
  });
});
