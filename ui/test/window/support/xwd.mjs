// Captures the virtual X screen with xwd and reads its pixels (TrueColor
// ZPixmap with 24 or 32 bits per pixel, as Xvfb gives).
import { execFileSync } from "node:child_process";

export function captureScreen(display) {
  const buf = execFileSync("xwd", ["-root", "-silent", "-display", display], { maxBuffer: 64 << 20 });
  const field = (i) => buf.readUInt32BE(i * 4);
  const headerSize = field(0);
  const [width, height] = [field(4), field(5)];
  const byteOrder = field(7);
  const bitsPerPixel = field(11);
  const bytesPerLine = field(12);
  const masks = [field(14), field(15), field(16)];
  const ncolors = field(19);
  const bytes = bitsPerPixel / 8;
  if (bytes !== 3 && bytes !== 4) throw new Error("unsupported xwd pixel size " + bitsPerPixel);
  const data = buf.subarray(headerSize + ncolors * 12);
  const shift = (m) => 31 - Math.clz32(m & -m);
  return {
    width,
    height,
    pixel(x, y) {
      const i = y * bytesPerLine + x * bytes;
      const v = byteOrder === 0 ? data.readUIntLE(i, bytes) : data.readUIntBE(i, bytes);
      return masks.map((m) => (v & m) >>> shift(m));
    },
  };
}
