#!/usr/bin/env bash
# Checks the shipped 32-bit programs of a Windows build directory:
#   - PE32 (a 32-bit image, not PE32+),
#   - subsystem Windows GUI (2) for Velbo7TInfo.exe and console (3) for velbo7t-check.exe,
#   - imports only from DLLs that every Windows has: no MinGW runtime DLL may be needed beside them.
# A program is required once its source folder is part of the build (app/, cli/).
#
# Usage: check-pe.sh BUILD_DIR      Exit 0 passed, 1 failed, 77 nothing to check (no such build).
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:?usage: check-pe.sh BUILD_DIR}
objdump=${OBJDUMP:-}
if [[ -z "$objdump" ]]; then
  for candidate in x86_64-w64-mingw32-objdump i686-w64-mingw32-objdump; do  # the first reads PE32 and PE32+
    if command -v "$candidate" >/dev/null; then
      objdump=$candidate
      break
    fi
  done
fi
if [[ -z "$objdump" ]]; then
  echo "check-pe: no MinGW objdump found" >&2
  exit 1
fi
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  echo "check-pe: no build in $build: skipped"
  exit 77
fi

# The DLLs of Windows itself (lower case); api-ms-win-* are the API sets of the newer C runtime.
windows_dlls=(kernel32.dll user32.dll gdi32.dll comctl32.dll advapi32.dll shell32.dll comdlg32.dll
  ole32.dll oleaut32.dll shlwapi.dll msvcrt.dll ucrtbase.dll setupapi.dll)
is_windows_dll() {
  local known
  [[ "$1" == api-ms-win-* ]] && return 0
  for known in "${windows_dlls[@]}"; do
    [[ "$1" == "$known" ]] && return 0
  done
  return 1
}

passed=0
failed=0
fail() {
  echo "FAIL $1: $2"
  failed=$((failed + 1))
}

check_program() { # name subsystem-number subsystem-text source-folder
  local name=$1 subsystem=$2 what=$3 folder=$4
  if [[ ! -f "$root/$folder/CMakeLists.txt" ]]; then
    echo "SKIP $name: $folder/ is not part of the build yet"
    return
  fi
  local exe
  exe=$(find "$build" -name "$name" -type f -print -quit)
  if [[ -z "$exe" ]]; then
    fail "$name" "not built in $build"
    return
  fi
  local dump
  if ! dump=$("$objdump" -p "$exe" 2>&1); then
    fail "$name" "objdump cannot read it: $dump"
    return
  fi
  local before=$failed
  grep -Eq '^Magic[[:space:]]+010b[[:space:]]+\(PE32\)' <<<"$dump" ||
    fail "$name" "not a PE32 image: $(grep -E '^Magic' <<<"$dump")"
  grep -Eq "^Subsystem[[:space:]]+0*${subsystem}[[:space:]]+\(" <<<"$dump" ||
    fail "$name" "subsystem is not $what ($subsystem): $(grep -E '^Subsystem' <<<"$dump")"
  local dlls dll
  dlls=$(sed -n 's/^[[:space:]]*DLL Name:[[:space:]]*//p' <<<"$dump" | tr 'A-Z' 'a-z')
  [[ -n "$dlls" ]] || fail "$name" "no imported DLL found in the objdump output"
  for dll in $dlls; do
    is_windows_dll "$dll" || fail "$name" "imports $dll, which Windows does not have"
  done
  if [[ $failed -eq $before ]]; then
    echo "ok   $name: PE32, $what, imports $(echo $dlls)"
    passed=$((passed + 1))
  fi
}

check_program Velbo7TInfo.exe 2 "Windows GUI" app
check_program velbo7t-check.exe 3 "console" cli

echo "$passed passed, $failed failed"
if [[ $failed -ne 0 ]]; then
  exit 1
fi
if [[ $passed -eq 0 ]]; then
  exit 77
fi
