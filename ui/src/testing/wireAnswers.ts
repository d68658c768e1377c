// Answers as the shell hands them to the page: an envelope's text, plain or
// with each file's hunk list deferred, cut into parts.

/** Non-ASCII as \u escapes, as the shell writes every answer. */
const ascii = (json: string) => json.replace(/[\u007f-\uffff]/g, (c) => "\\u" + c.charCodeAt(0).toString(16).padStart(4, "0"));

export const plainAnswer = (value: unknown) => ascii(JSON.stringify({ ok: true, value }));

/** `value` (a diff model) in the lazy form: "#lazy AT\n" + LISTS + ENVELOPE, each file's hunks a [START,END] into LISTS. */
export function lazyAnswer(value: { files: { hunks: unknown }[] }): string {
  let lists = "";
  const files = value.files.map((file) => {
    const start = lists.length;
    lists += ascii(JSON.stringify(file.hunks));
    return { ...file, hunks: [start, lists.length] };
  });
  return `#lazy ${String(lists.length).padStart(12, "0")}\n${lists}${plainAnswer({ ...value, files })}`;
}

/** `text` in parts of `size` characters (the whole text for Infinity). */
export function cut(text: string, size: number): string[] {
  if (!Number.isFinite(size)) return [text];
  const parts: string[] = [];
  for (let at = 0; at < text.length; at += size) parts.push(text.slice(at, at + size));
  return parts;
}
