// Captures the X screen DISPLAY over and over and prints, per frame, the
// colours of three title-bar pixels and of the window's lower left corner as
// JSON lines, until it is stopped. A process of its own, so capturing never
// stalls the bench that drives the window.
//   node bench/frame-watch.mjs DISPLAY
import { captureScreen } from "../test/window/support/xwd.mjs";

const display = process.argv[2];
for (;;) {
  let f;
  try {
    f = captureScreen(display);
  } catch {
    process.exit(0); // the display is gone
  }
  process.stdout.write(JSON.stringify([[f.pixel(20, 15), f.pixel(21, 15), f.pixel(20, 16)], f.pixel(20, 880)]) + "\n");
  await new Promise((r) => setTimeout(r, 5));
}
