/** A file-system path carried by a drop: the first item's own path, else a file: URI of the list. */
export function droppedPath(data: Pick<DataTransfer, "files" | "getData"> | null): string | null {
  if (!data) return null;
  const first = data.files?.[0] as (File & { path?: unknown }) | undefined;
  if (first && typeof first.path === "string" && first.path !== "") return first.path;
  const uri = data
    .getData("text/uri-list")
    .split(/\r?\n/)
    .find((line) => line !== "" && !line.startsWith("#"));
  if (!uri?.startsWith("file://")) return null;
  try {
    const url = new URL(uri);
    return url.host === "" || url.host === "localhost" ? decodeURIComponent(url.pathname) : null;
  } catch {
    return null;
  }
}
