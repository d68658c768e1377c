#!/usr/bin/env bash
# Starts the desktop program; without a display it starts it on a virtual X display.
set -euo pipefail
app="$1"; shift || true
if [ ! -x "$app" ]; then
  echo "the desktop program is not built yet: $app" >&2
  exit 1
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "no display found: starting tavro_app on a virtual X display (Xvfb)"
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$app" "$@"
fi
exec "$app" "$@"
