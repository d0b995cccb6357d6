#!/usr/bin/env bash
# Cross-builds the Windows programs with MinGW-w64 through the CMake presets:
#   build/win-i686    the shipped 32-bit Velbo7TInfo.exe and velbo7t-check.exe
#   build/win-x86_64  the same as 64-bit programs
# Their tests run with `ctest --preset win-i686` / `ctest --preset win-x86_64`.
#
# Usage: tools/build-windows.sh [i686|x86_64|all]     (default: all)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
case "${1:-all}" in
  i686 | x86_64) arches=("$1") ;;
  all) arches=(i686 x86_64) ;;
  *)
    echo "usage: $0 [i686|x86_64|all]" >&2
    exit 2
    ;;
esac

# The Windows trees' tests talk to the Linux tree's velbo7t-sim: that tree is configured and its
# sim built first, and each Windows tree imports the target from the file the Linux tree exports.
echo "== The Linux tree's velbo7t-sim, the register of the Windows tests"
cmake --preset linux
cmake --build --preset linux --target velbo7t-sim
linux=$(tools/preset-dir.sh linux)

for arch in "${arches[@]}"; do
  echo "== Windows $arch build"
  cmake --preset "win-$arch" -DVELBO_HOST_TOOLS="$linux/VelboHostTools.cmake"
  cmake --build --preset "win-$arch"
done
