// One formatter per locale: the engine builds a new one for every
// toLocaleString call, about a millisecond each in the window. The page's
// own is made when the page loads, since the first one made takes longest.
const formats = new Map<string | undefined, Intl.NumberFormat>([[undefined, new Intl.NumberFormat()]]);

/** `n` grouped for `locale` (the page's own when left out), as toLocaleString writes it. */
export function formatCount(n: number, locale?: string): string {
  let format = formats.get(locale);
  if (!format) formats.set(locale, (format = new Intl.NumberFormat(locale)));
  return format.format(n);
}
