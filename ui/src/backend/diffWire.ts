// The page's reader of the shell's answers, and the one test of a diff file
// that a reload left as it was.
import type { DiffModel, FileDiff } from "./types";

/**
 * A stretch of an answer by its place in the whole. A large answer comes as
 * its parts, which are never joined: a stretch is a slice of the part it lies
 * in, or the slices of neighbouring parts added together, so the page holds
 * the answer once.
 */
function stretches(parts: readonly string[]) {
  const starts: number[] = [];
  let size = 0;
  for (const part of parts) {
    starts.push(size);
    size += part.length;
  }
  const slice = (from: number, to: number) => {
    let lo = 0;
    for (let hi = parts.length - 1; lo < hi;) {
      const mid = (lo + hi + 1) >> 1;
      if (starts[mid] <= from) lo = mid;
      else hi = mid - 1;
    }
    let out = "";
    for (let i = lo; i < parts.length && starts[i] < to; i++) out += parts[i].slice(Math.max(0, from - starts[i]), to - starts[i]);
    return out;
  };
  return { size, slice };
}

// The text of each file's hunk list as it came, for a file whose list is
// parsed on first use. A kept file takes on the newer answer's text.
const cameAs = new WeakMap<object, string>();
// The text of a hunk list that came parsed, made when first compared.
const madeFrom = new WeakMap<object, string>();

const isSpan = (v: unknown): v is [number, number] => Array.isArray(v) && v.length === 2 && v.every((n) => Number.isSafeInteger(n) && n >= 0);

/** Puts a getter in place of `file.hunks` that parses `text` on first use. */
function deferHunks(file: Record<string, unknown>, text: string) {
  cameAs.set(file, text);
  let hunks: unknown;
  let read = false;
  Object.defineProperty(file, "hunks", {
    configurable: true,
    enumerable: true,
    get() {
      if (!read) {
        hunks = JSON.parse(cameAs.get(file)!);
        read = true;
      }
      return hunks;
    },
    // Lists put in their place no longer match the text.
    set(value: unknown) {
      hunks = value;
      read = true;
      cameAs.delete(file);
    },
  });
}

/**
 * The envelope of an answer ({ok, value} or {ok, error}) from the text the
 * shell handed over, whole or in parts. A diff may come as "#lazy AT\n" +
 * LISTS + ENVELOPE: AT (12 digits) is where the envelope starts and each
 * file's `hunks` in it is [START, END], both counted from just after the
 * line break; that file's lists are LISTS[START..END], parsed on first use,
 * so files never shown cost only their text. Throws on a malformed answer.
 */
export function readAnswer(parts: readonly string[]): unknown {
  const text = stretches(parts);
  const head = text.slice(0, 32);
  if (!head.startsWith("#lazy ")) return JSON.parse(parts.length === 1 ? parts[0] : parts.join(""));
  const lists = head.indexOf("\n") + 1;
  const at = lists > 0 ? head.slice(6, lists - 1) : "";
  if (!/^\d+$/.test(at)) throw new Error("an answer's lazy header is malformed");
  const envelopeAt = lists + Number(at);
  if (envelopeAt > text.size) throw new Error("an answer's envelope lies beyond its end");
  const envelope = JSON.parse(text.slice(envelopeAt, text.size)) as { value?: { files?: unknown } };
  const files = envelope?.value?.files;
  if (!Array.isArray(files)) return envelope;
  for (const file of files as Record<string, unknown>[]) {
    const span = file?.hunks;
    if (!isSpan(span)) continue;
    const [start, end] = span;
    if (start > end || lists + end > envelopeAt) throw new Error("a file's lists lie outside the answer's lists");
    deferHunks(file, text.slice(lists + start, lists + end));
  }
  return envelope;
}

/** Every field of `record` but `skip`, as text: a field added to the record is compared too. */
function fieldsText(record: object, skip: string): string {
  const rest: Record<string, unknown> = {};
  for (const key of Object.keys(record)) if (key !== skip) rest[key] = (record as Record<string, unknown>)[key];
  return JSON.stringify(rest);
}

/** The text of a file's hunk list: as it came, or made once from the parsed list. */
function hunksText(file: FileDiff): string {
  const came = cameAs.get(file);
  if (came !== undefined) return came;
  const hunks: unknown = file.hunks;
  if (typeof hunks !== "object" || hunks === null) return JSON.stringify(hunks) ?? "";
  let made = madeFrom.get(hunks);
  if (made === undefined) {
    made = JSON.stringify(hunks);
    madeFrom.set(hunks, made);
  }
  return made;
}

/**
 * Whether `next` is `kept` again: equal texts for its hunk list and for its
 * other fields. When equal, a lazy `kept` takes on `next`'s text, so a file
 * kept across reloads holds no older answer.
 */
export function sameFile(kept: FileDiff, next: FileDiff): boolean {
  if (fieldsText(kept, "hunks") !== fieldsText(next, "hunks")) return false;
  const text = hunksText(next);
  if (hunksText(kept) !== text) return false;
  if (cameAs.has(kept)) cameAs.set(kept, text);
  return true;
}

/**
 * `next` with every file equal to one of `previous` replaced by that earlier
 * object, and `previous` itself when nothing changed: a reload then costs
 * React only the files that did change, and their highlighting stays cached.
 */
export function reuseUnchanged(previous: DiffModel | null, next: DiffModel): DiffModel {
  if (!previous) return next;
  const before = new Map(previous.files.map((f) => [f.path, f]));
  let reused = 0;
  const files = next.files.map((file) => {
    const old = before.get(file.path);
    if (old && sameFile(old, file)) {
      reused++;
      return old;
    }
    return file;
  });
  const unchanged =
    reused === files.length &&
    files.length === previous.files.length &&
    files.every((f, i) => f === previous.files[i]) &&
    fieldsText(next, "files") === fieldsText(previous, "files");
  return unchanged ? previous : { ...next, files };
}
