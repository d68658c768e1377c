#!/usr/bin/env bash
# Installs the Debian packages a task needs, only those missing.
# Never downloads anything but packages from the configured registries.
# Usage: install-deps.sh [build|test|bench]...   (build alone when none is named)
set -euo pipefail

# Building and running the program; xvfb-run starts it where no display is.
build=(
  build-essential cmake ninja-build pkg-config git
  libgit2-dev libsqlite3-dev nlohmann-json3-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libsodium-dev libcurl4-openssl-dev
  libbrotli-dev libarchive-dev
  xvfb xauth
)
# The tests: GoogleTest, the sanitizers and fuzzers, the window and browser
# drivers, the screen probes, and the programs the tests start.
test=(
  libgtest-dev libgmock-dev
  clang libclang-rt-14-dev
  webkit2gtk-driver chromium x11-utils x11-apps
  neovim minisign
)
# The benchmarks drive the same window and browser as the tests.
bench=("${test[@]}")

groups=("$@")
((${#groups[@]})) || groups=(build)
packages=("${build[@]}")
for g in "${groups[@]}"; do
  case "$g" in
    build) ;;
    test) packages+=("${test[@]}") ;;
    bench) packages+=("${bench[@]}") ;;
    *) echo "install-deps.sh: unknown group '$g' (build, test or bench)" >&2; exit 2 ;;
  esac
done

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
