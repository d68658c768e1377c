#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those missing.
# Never downloads anything but packages from the configured registries.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libgit2-dev libsqlite3-dev nlohmann-json3-dev libspdlog-dev libfmt-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libsodium-dev libcurl4-openssl-dev
  libbrotli-dev libasio-dev libarchive-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xauth webkit2gtk-driver chromium x11-utils x11-apps
  neovim sqlite3 util-linux minisign
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Node.js comes with the machine; Debian's older nodejs is never installed over it.
if ! command -v node >/dev/null 2>&1; then
  echo "Node.js 20.19 or newer with npm is required (not found on PATH)" >&2
  exit 1
fi
node -e '
const [a,b]=process.versions.node.split(".").map(Number);
if (a<20 || (a===20 && b<19)) { console.error("Node.js 20.19 or newer is required, found "+process.versions.node); process.exit(1); }'
