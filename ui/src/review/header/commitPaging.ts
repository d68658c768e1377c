/**
 * Whether the commit list asks for its next page: once the rows it draws (the
 * viewport and the overscan beyond it) reach the last loaded commit, so the
 * page is usually there before the reader scrolls to it.
 */
export function wantsNextPage(lastDrawn: number | undefined, loaded: number, complete: boolean): boolean {
  return !complete && loaded > 0 && lastDrawn !== undefined && lastDrawn >= loaded - 1;
}
