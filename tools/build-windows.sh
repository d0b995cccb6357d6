#!/usr/bin/env bash
# Cross-builds the Windows programs with MinGW-w64 through the CMake presets:
#   build/win-i686    the shipped 32-bit Velbo7TInfo.exe and velbo7t-check.exe
#   build/win-x86_64  the same as 64-bit programs
# and checks the shipped i686 programs' PE headers and imports (tests/res/check-pe.sh).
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

for arch in "${arches[@]}"; do
  echo "== Windows $arch build in build/win-$arch"
  cmake --preset "win-$arch"
  cmake --build --preset "win-$arch"
done

if [[ " ${arches[*]} " == *" i686 "* ]]; then
  echo "== Checking the i686 programs"
  tests/res/check-pe.sh "$root/build/win-i686"
fi
