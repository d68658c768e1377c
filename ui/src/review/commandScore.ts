// cmdk's command score, giving the same numbers, at a cost one key can pay
// over thousands of files: each value's lowercase form and separator counts
// are made once, and the search's memo is a typed array instead of an object
// keyed by strings. The steps and the order of every multiplication follow
// cmdk's, so ties and ranks are unchanged.

const SCORE_CONTINUE_MATCH = 1;
const SCORE_SPACE_WORD_JUMP = 0.9;
const SCORE_NON_SPACE_WORD_JUMP = 0.8;
const SCORE_CHARACTER_JUMP = 0.17;
const SCORE_TRANSPOSITION = 0.1;
const PENALTY_SKIPPED = 0.999;
const PENALTY_CASE_MISMATCH = 0.9999;
const PENALTY_NOT_COMPLETE = 0.99;

const GAP = /[\\/_+.#"@[({&]/;
const SPACE = /[\s-]/;
const SPACES = /[\s-]/g;

/** A value as the score reads it; made once per value. */
interface Prepared {
  raw: string;
  lower: string;
  /** Per index of `raw`: 1 after a gap character, 2 after a space or hyphen, else 0. */
  kind: Uint8Array;
  /** Gap and space characters in raw[0, i). */
  gaps: Uint16Array | Uint32Array;
  spaces: Uint16Array | Uint32Array;
}

const lower = (s: string) => s.toLowerCase().replace(SPACES, " ");

const PREPARED_MAX = 50_000;
const prepared = new Map<string, Prepared>();

function prepare(raw: string): Prepared {
  let p = prepared.get(raw);
  if (p) return p;
  const n = raw.length;
  const kind = new Uint8Array(n);
  const gaps = n < 0xffff ? new Uint16Array(n + 1) : new Uint32Array(n + 1);
  const spaces = n < 0xffff ? new Uint16Array(n + 1) : new Uint32Array(n + 1);
  for (let i = 0; i < n; i++) {
    const ch = raw.charAt(i);
    const gap = GAP.test(ch);
    const space = !gap && SPACE.test(ch);
    kind[i] = gap ? 1 : space ? 2 : 0;
    gaps[i + 1] = gaps[i] + (gap ? 1 : 0);
    spaces[i + 1] = spaces[i] + (SPACE.test(ch) ? 1 : 0);
  }
  p = { raw, lower: lower(raw), kind, gaps, spaces };
  if (prepared.size >= PREPARED_MAX) prepared.clear();
  prepared.set(raw, p);
  return p;
}

// The search in progress: one memo per (value, search) pair, reset by stamping.
let memo = new Float64Array(1024);
let stamp = new Uint32Array(1024);
let generation = 0;
let width = 0;
let v: Prepared;
let search = "";
let searchLower = "";

// Characters in raw[from, to), as `slice(from, to).match(re)` counts them.
const count = (prefix: Uint16Array | Uint32Array, from: number, to: number) => {
  const n = prefix.length - 1;
  const a = Math.min(from, n);
  const b = Math.min(to, n);
  return b > a ? prefix[b] - prefix[a] : 0;
};

function score(at: number, f: number): number {
  if (f === search.length) return at === v.raw.length ? SCORE_CONTINUE_MATCH : PENALTY_NOT_COMPLETE;
  const key = at * width + f;
  if (stamp[key] === generation) return memo[key];
  const ch = searchLower.charAt(f);
  const raw = v.raw;
  const low = v.lower;
  let best = 0;
  for (let c = low.indexOf(ch, at); c >= 0; c = low.indexOf(ch, c + 1)) {
    let s = score(c + 1, f + 1);
    if (s > best) {
      if (c === at) s *= SCORE_CONTINUE_MATCH;
      else {
        // Out of range, charAt answers "" and neither class matches it.
        const before = c - 1 < raw.length ? v.kind[c - 1] : 0;
        if (before === 1) {
          s *= SCORE_NON_SPACE_WORD_JUMP;
          const skipped = count(v.gaps, at, c - 1);
          if (skipped > 0 && at > 0) s *= Math.pow(PENALTY_SKIPPED, skipped);
        } else if (before === 2) {
          s *= SCORE_SPACE_WORD_JUMP;
          const skipped = count(v.spaces, at, c - 1);
          if (skipped > 0 && at > 0) s *= Math.pow(PENALTY_SKIPPED, skipped);
        } else {
          s *= SCORE_CHARACTER_JUMP;
          if (at > 0) s *= Math.pow(PENALTY_SKIPPED, c - at);
        }
      }
      if (raw.charAt(c) !== search.charAt(f)) s *= PENALTY_CASE_MISMATCH;
    }
    const next = searchLower.charAt(f + 1);
    if ((s < SCORE_TRANSPOSITION && low.charAt(c - 1) === next) || (next === ch && low.charAt(c - 1) !== ch)) {
      const transposed = score(c + 1, f + 2);
      if (transposed * SCORE_TRANSPOSITION > s) s = transposed * SCORE_TRANSPOSITION;
    }
    if (s > best) best = s;
  }
  memo[key] = best;
  stamp[key] = generation;
  return best;
}

/** How well `searchText` matches `value`, 0 when it does not; equal to cmdk's `defaultFilter(value, searchText)`. */
export function commandScore(value: string, searchText: string): number {
  v = prepare(value);
  // A ranking asks with one search for every value.
  if (searchText !== search) {
    search = searchText;
    searchLower = lower(searchText);
  }
  // Positions run to one past the value's end, search steps to two past its end.
  width = searchText.length + 3;
  const size = (Math.max(v.raw.length, v.lower.length) + 2) * width;
  if (size > memo.length) {
    memo = new Float64Array(size * 2);
    stamp = new Uint32Array(size * 2);
    generation = 0;
  }
  if (++generation === 0xffffffff) {
    stamp.fill(0);
    generation = 1;
  }
  return score(0, 0);
}
