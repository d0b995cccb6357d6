#!/usr/bin/env bash
# Installs what the builds and tests need on Debian 12. Does nothing when everything is there,
# unless --force is given (CI starts from a bare machine and always refreshes the package lists).
set -euo pipefail

packages=(
  cmake make g++ clang llvm-14 libclang-rt-14-dev pkg-config libgtest-dev googletest
  libbenchmark-dev nlohmann-json3-dev
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
  wine64 xvfb xdotool x11-utils imagemagick icoutils python3 file
  zip unzip dpkg-dev man-db groff-base
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [[ ${#missing[@]} -eq 0 && "${1:-}" != "--force" ]]; then
  exit 0
fi

if [[ $(id -u) -ne 0 ]]; then
  SUDO=sudo
else
  SUDO=
fi
echo "installing: ${missing[*]:-(refresh only)}" >&2
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${packages[@]}"
