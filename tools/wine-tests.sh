#!/usr/bin/env bash
# Runs the Windows build's own tests (tests/windows) under wine64, each group of tests with the
# Linux velbo7t-sim configured for it on COM$VELBO_TEST_COM.
#
# Usage: tools/wine-tests.sh [SCENARIO...]      (default: every scenario)
# Builds what it needs in build/wine: the Linux tree's velbo7t-sim (unless VELBO_SIM names one),
# the x86_64 MinGW tree with velbo_win_tests.exe, the modem-line shim and the Wine prefix.
# Needs: g++-mingw-w64-x86-64, wine64, cmake, a native C/C++ compiler, googletest (sources).
# Prints each scenario's report, then "N passed, M failed"; exits non-zero on any failure.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build/wine"
jobs="${VELBO_JOBS:-2}"
started=$(date +%s)
mkdir -p "$build"

sim_given="${VELBO_SIM:-}"
# shellcheck source=wine/env.sh
. "$root/tools/wine/env.sh"

export VELBO_TEST_COM="${VELBO_TEST_COM:-5}"
export VELBO_TEST_FREE_COM="${VELBO_TEST_FREE_COM:-6}"

# Each scenario: the group of tests (the prefix of their suite names) and the register it needs on
# the port. "none" leaves the port without a device.
scenario_names=(NoPeer Register302 SilentLine Only57600 BadChecksum BadStart Truncated LongGap ShortGap)
scenario_peer() {
  case "$1" in
    NoPeer) echo none ;;
    Register302) echo "--kkm 20071234" ;;
    # Answers only at a speed the program never sets: every request goes unanswered.
    SilentLine) echo "--speeds 19200" ;;
    Only57600) echo "--speeds 57600 --kkm 57600001" ;;
    BadChecksum) echo "--fault 0x34:bad-checksum --table-version 300 --kkm 30000001" ;;
    BadStart) echo "--fault 0x34:bad-start:times=1" ;;
    Truncated) echo "--fault 0x34:truncate:count=1" ;;
    # The version reply pauses before its byte 3 (the second byte of its body).
    LongGap) echo "--fault 0x34:gap:ms=300,count=3 --pace" ;;
    ShortGap) echo "--fault 0x34:gap:ms=15,count=3 --pace" ;;
    *) return 1 ;;
  esac
}

cleanup() {
  sim_stop
  wine_stop
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail_setup() {
  echo "wine-tests: $*" >&2
  echo "0 passed, 1 failed"
  exit 1
}

# --- builds ---------------------------------------------------------------------------------
if [ -n "$sim_given" ]; then
  [ -x "$sim_given" ] || fail_setup "VELBO_SIM=$sim_given is not a program"
else
  echo "== Linux velbo7t-sim in $build/linux"
  { cmake -S "$root" -B "$build/linux" -DCMAKE_BUILD_TYPE=Release -DVELBO_TESTS=OFF &&
    cmake --build "$build/linux" --target velbo7t-sim -j"$jobs"; } >"$build/linux-build.log" 2>&1 ||
    { tail -30 "$build/linux-build.log" >&2; fail_setup "the Linux build failed (see $build/linux-build.log)"; }
  export VELBO_SIM="$build/linux/sim/velbo7t-sim"
fi

echo "== x86_64 Windows tests in $build/win64"
{ cmake -S "$root" -B "$build/win64" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release &&
  cmake --build "$build/win64" --target velbo_win_tests -j"$jobs"; } >"$build/win64-build.log" 2>&1 ||
  { tail -30 "$build/win64-build.log" >&2; fail_setup "the Windows build failed (see $build/win64-build.log)"; }
exe="$build/win64/tests/windows/velbo_win_tests.exe"
[ -f "$exe" ] || fail_setup "no $exe after the build"
echo "   built in $(($(date +%s) - started)) s"

echo "== Wine prefix $WINEPREFIX"
wine_prefix_init || fail_setup "the Wine prefix could not be made"

# --- every test belongs to a scenario --------------------------------------------------------
mkdir -p "$build/results"
wine_run "$exe" --gtest_list_tests >"$build/results/list.txt" 2>&1 ||
  { cat "$build/results/list.txt" >&2; fail_setup "velbo_win_tests.exe does not start under Wine"; }
orphans=$(grep -E '^[A-Za-z0-9_/]+\.$' "$build/results/list.txt" | sed -e 's#^.*/##' -e 's/_.*//' | sort -u |
  while read -r group; do scenario_peer "$group" >/dev/null || echo "$group"; done)
[ -z "$orphans" ] || fail_setup "test groups that no scenario runs: $orphans"

# --- scenarios -------------------------------------------------------------------------------
selected=("$@")
[ ${#selected[@]} -gt 0 ] || selected=("${scenario_names[@]}")

passed=0
failed=0
failed_scenarios=()
for name in "${selected[@]}"; do
  peer=$(scenario_peer "$name") || fail_setup "no scenario $name (known: ${scenario_names[*]})"
  echo "== $name: peer ${peer}"
  rm -f "$WINEPREFIX/dosdevices/com$VELBO_TEST_FREE_COM"
  requests="$build/results/$name.requests"
  rm -f "$requests"
  if [ "$peer" = none ]; then
    rm -f "$WINEPREFIX/dosdevices/com$VELBO_TEST_COM"
    unset VELBO_SIM_LOG
  else
    # shellcheck disable=SC2086  # the peer's options are words
    if ! sim_start "$VELBO_TEST_COM" $peer --log "$requests"; then
      failed=$((failed + 1))
      failed_scenarios+=("$name")
      continue
    fi
    VELBO_SIM_LOG=$(wine_path "$requests")
    export VELBO_SIM_LOG
  fi

  report="$build/results/$name.txt"
  scenario_start=$(date +%s%N)
  wine_run "$exe" --gtest_filter="${name}_*:*/${name}_*" --gtest_color=no >"$report" 2>&1
  rc=$?
  sim_stop "$VELBO_TEST_COM"
  sed 's/^/   /' "$report"
  echo "   ($name: $((($(date +%s%N) - scenario_start) / 1000000)) ms)"

  ran=$(sed -n 's/^\[==========\] \([0-9]*\) tests\{0,1\} from .* ran\..*/\1/p' "$report" | tail -1)
  bad=$(sed -n 's/^\[  FAILED  \] \([0-9]*\) tests\{0,1\}, listed below.*/\1/p' "$report" | tail -1)
  ran=${ran:-0}
  bad=${bad:-0}
  if [ "$rc" -ne 0 ] || [ "$ran" -eq 0 ]; then
    [ "$bad" -gt 0 ] || bad=1  # a crash, a time-out or no test at all
    failed_scenarios+=("$name")
  fi
  passed=$((passed + ran - (ran >= bad ? bad : ran)))
  failed=$((failed + bad))
done

echo "== Windows tests under Wine: $(($(date +%s) - started)) s in all"
[ ${#failed_scenarios[@]} -eq 0 ] || echo "failed scenarios: ${failed_scenarios[*]}"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ ${#failed_scenarios[@]} -eq 0 ]
