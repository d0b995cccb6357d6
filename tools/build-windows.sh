#!/usr/bin/env bash
# Cross-builds the Windows programs with MinGW-w64:
#   build/win-i686    the shipped 32-bit Velbo7TInfo.exe and velbo7t-check.exe
#   build/win-x86_64  the same as 64-bit programs, for running the Windows tests under wine64
# and checks the shipped i686 programs' PE headers and imports (tests/res/check-pe.sh).
#
# Usage: tools/build-windows.sh [i686|x86_64|all]     (default: all)
# Needs: g++-mingw-w64-i686, g++-mingw-w64-x86-64, cmake, clang and llvm (llvm-windres).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
which_arch=${1:-all}
case "$which_arch" in
  i686 | x86_64) arches=("$which_arch") ;;
  all) arches=(i686 x86_64) ;;
  *)
    echo "usage: $0 [i686|x86_64|all]" >&2
    exit 2
    ;;
esac

for arch in "${arches[@]}"; do
  dir="$root/build/win-$arch"
  echo "== Windows $arch build in $dir"
  cmake -S "$root" -B "$dir" \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DVELBO_TESTS=ON
  cmake --build "$dir" -j2
done

if [[ " ${arches[*]} " == *" i686 "* ]]; then
  echo "== Checking the i686 programs"
  "$root/tests/res/check-pe.sh" "$root/build/win-i686"
fi
