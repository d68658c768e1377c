#!/usr/bin/env bash
# Builds tavro-mcp and puts it where a development build of the app looks for
# it: binaries/tavro-mcp-<target> in the project folder.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/sidecar}"

case "$(uname -m)" in
  aarch64|arm64) triple="aarch64-unknown-linux-gnu" ;;
  *) triple="x86_64-unknown-linux-gnu" ;;
esac

cmake -G Ninja -Wno-dev -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTAVRO_WITH_WINDOW=OFF -DTAVRO_BUILD_TESTS=OFF
cmake --build "$build" --target tavro-mcp -j "${JOBS:-3}"

mkdir -p "$root/binaries"
install -m 0755 "$build/bin/tavro-mcp" "$root/binaries/tavro-mcp-$triple"
echo "sidecar: $root/binaries/tavro-mcp-$triple"
