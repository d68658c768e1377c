import { describe, expect, it } from "vitest";
import { isUpdateBusy, updateFailureMessage, updateTransition, updateVersion, type UpdateEvent, type UpdateState } from "./updateMachine";

const idle: UpdateState = { kind: "idle" };
const checking: UpdateState = { kind: "checking" };
const available: UpdateState = { kind: "available", version: "1.2.0" };
const downloading = (percent: number | null): UpdateState => ({ kind: "downloading", version: "1.2.0", percent });
const ready: UpdateState = { kind: "ready", version: "1.2.0" };
const error: UpdateState = { kind: "error", message: "x" };

describe("update state machine", () => {
  const cases: Array<[string, UpdateState, UpdateEvent, UpdateState]> = [
    ["reset from ready", ready, { type: "reset" }, idle],
    ["check from idle", idle, { type: "checkStarted" }, checking],
    ["check from error", error, { type: "checkStarted" }, checking],
    ["check while ready stays ready", ready, { type: "checkStarted" }, ready],
    ["check while downloading stays", downloading(5), { type: "checkStarted" }, downloading(5)],
    ["none found", checking, { type: "checkFoundNone" }, { kind: "upToDate" }],
    ["none found outside a check", idle, { type: "checkFoundNone" }, idle],
    ["update found", checking, { type: "checkFoundUpdate", version: "1.2.0" }, available],
    ["update found outside a check", ready, { type: "checkFoundUpdate", version: "2.0.0" }, ready],
    ["download starts", available, { type: "downloadStarted" }, downloading(null)],
    ["download without update", idle, { type: "downloadStarted" }, idle],
    ["progress rounds", downloading(null), { type: "downloadProgress", percent: 33.4 }, downloading(33)],
    ["progress clamps high", downloading(10), { type: "downloadProgress", percent: 250 }, downloading(100)],
    ["progress clamps low", downloading(10), { type: "downloadProgress", percent: -3 }, downloading(0)],
    ["progress not a number", downloading(10), { type: "downloadProgress", percent: NaN }, downloading(null)],
    ["progress infinite", downloading(10), { type: "downloadProgress", percent: Infinity }, downloading(null)],
    ["progress outside a download", available, { type: "downloadProgress", percent: 50 }, available],
    ["finished", downloading(100), { type: "downloadFinished" }, ready],
    ["finished outside a download", available, { type: "downloadFinished" }, available],
    ["failure from anywhere", downloading(40), { type: "failed", message: "boom" }, { kind: "error", message: "boom" }],
  ];
  it.each(cases)("%s", (_name, from, event, to) => {
    expect(updateTransition(from, event)).toEqual(to);
  });

  it("keeps the same object when the rounded percent does not change", () => {
    const state = downloading(33);
    expect(updateTransition(state, { type: "downloadProgress", percent: 33.2 })).toBe(state);
  });

  it("reads busy and version", () => {
    expect([idle, checking, available, downloading(1), ready, error].map(isUpdateBusy)).toEqual([false, true, false, true, false, false]);
    expect([idle, checking, available, downloading(1), ready, error].map(updateVersion)).toEqual([null, null, "1.2.0", "1.2.0", "1.2.0", null]);
  });
});

describe("update failure messages", () => {
  const unreachable = "Couldn’t reach the update server. Check your connection and try again.";
  const verification = "The update failed verification and was not installed.";
  const cases: Array<[string, "check" | "download" | "restart", string]> = [
    ["error sending request for url (https://x/latest.json)", "check", unreachable],
    ["error sending request", "restart", unreachable],
    ["DNS lookup failed", "download", unreachable],
    ["operation timed out", "check", unreachable],
    ["Invalid SIGNATURE", "download", verification],
    ["minisign: bad key", "check", verification],
    ["verification failed for request", "check", verification],
    ["disk full", "check", "The update check failed. Try again in a minute."],
    ["disk full", "download", "The download failed. Check for updates to try again."],
    ["disk full", "restart", "Couldn’t restart automatically. Quit and reopen Tavro to finish updating."],
  ];
  it.each(cases)("%s during %s", (text, step, message) => {
    expect(updateFailureMessage(text, step)).toBe(message);
  });
});
