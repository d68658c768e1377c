#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those missing.
# Never downloads anything but packages from the configured registries.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libgit2-dev libsqlite3-dev nlohmann-json3-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libsodium-dev libcurl4-openssl-dev
  libbrotli-dev libarchive-dev
  libgtest-dev libgmock-dev
  clang libclang-rt-14-dev
  xvfb xauth webkit2gtk-driver chromium x11-utils x11-apps
  neovim minisign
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

bash "$(dirname "${BASH_SOURCE[0]}")/install-node.sh"
