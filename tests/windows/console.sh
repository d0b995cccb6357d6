#!/usr/bin/env bash
# velbo7t-check.exe on a console of its own, as a Russian user's Wine gives it one: started in a
# terminal (a tmux pane) in ru_RU.UTF-8, where Wine's console code page is 866, and its screen
# read back. The specified headline, the register's texts, the reasons and the diagnosis stand
# there as readable Russian (the program writes a console in UTF-16, whatever its code page). The
# same program's output sent to files is in the ANSI code page, Windows-1251. (A terminal around
# Wine, which no Windows test program can give: hence a script.)
#
# Usage: console.sh WINE_SH WINE_DIR EXE PORT
#   PORT has a register that never answers.
set -uo pipefail
wine_sh=$1 dir=$2 exe=$3 port=$4
# shellcheck source=../support/headlines.sh
. "$(dirname "${BASH_SOURCE[0]}")/../support/headlines.sh"
link_failed=$(headline kLinkFailedHeadline) || exit 1
export LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8
work=$(mktemp -d)
session="velbo-console-$$"
trap 'tmux -L "$session" kill-server 2>/dev/null; rm -rf "$work"' EXIT
failed=0
# A device server that takes the connection and never answers: a scan gives its port up after
# the limit (shortened through the test hook), with our own words for why.
/usr/bin/python3 -c '
import socket, sys, time
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(4)
print(s.getsockname()[1], flush=True)
time.sleep(600)
' >"$work/listener" &
listener=$!
trap 'kill "$listener" 2>/dev/null; tmux -L "$session" kill-server 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 1000); do
  [ -s "$work/listener" ] && break
  sleep 0.01
done
server="rfc2217://127.0.0.1:$(cat "$work/listener")"
export VELBO7T_TEST_PORT_LIMIT_MS=300
# The words each run must show: the register's texts (the demo register's, also in JSON), the
# headline of a link that failed, a reason of each attempt, the diagnosis, and the given-up
# port's reason.
words=("Номер ККМ " "Версия ККМ " "\"message\":\"Номер ККМ 12345678" "$link_failed"
  "velbo7t-check: на 9600 бод: " "velbo7t-check: на 57600 бод: " "velbo7t-check: диагноз: "
  "300 мс")
# shows WHAT FILE TEXT...: every TEXT is in FILE.
shows() {
  local what=$1 file=$2 text
  shift 2
  for text in "$@"; do
    if grep -qF -- "$text" "$file"; then
      echo "ok   $what: $(printf '%s' "$text" | iconv -f "${charset:-UTF-8}" -t UTF-8)"
    else
      echo "FAIL $what: no '$(printf '%s' "$text" | iconv -f "${charset:-UTF-8}" -t UTF-8)' in:"
      iconv -f "${charset:-UTF-8}" -t UTF-8 "$file" | sed 's/^/     /'
      failed=1
    fi
  done
}

# On the console: the runs in one pane, which stays up to be read once they have ended.
tmux -L "$session" new-session -d -s "$session" -x 220 -y 50 \
  "'$wine_sh' '$dir' run '$exe' --demo; '$wine_sh' '$dir' run '$exe' --demo --json;
   '$wine_sh' '$dir' run '$exe' '$port'; '$wine_sh' '$dir' run '$exe' --scan '$server';
   touch '$work/done'; sleep 600" ||
  exit 1
# A generous bound: Wine starts and two attempts on a silent line take seconds.
for _ in $(seq 30000); do
  [ -e "$work/done" ] && break
  sleep 0.01
done
[ -e "$work/done" ] || { echo "FAIL the runs on the console did not end"; exit 1; }
tmux -L "$session" capture-pane -p -J -S - -t "$session" >"$work/screen" || exit 1
shows "on the console" "$work/screen" "${words[@]}"
if grep -q '??' "$work/screen"; then
  echo "FAIL on the console: characters the console could not show"
  failed=1
fi

# To files: the ANSI code page.
for args in "--demo" "--demo --json" "$port" "--scan $server"; do
  # shellcheck disable=SC2086
  "$wine_sh" "$dir" run "$exe" $args >>"$work/files" 2>&1 </dev/null
done
cp1251=()
for text in "${words[@]}"; do cp1251+=("$(printf '%s' "$text" | iconv -f UTF-8 -t CP1251)"); done
# JSON is UTF-8 in a file, whatever the code page.
unset 'cp1251[2]'
cp1251+=("\"message\":\"Номер ККМ 12345678")
charset=CP1251 shows "in a file, in Windows-1251" "$work/files" "${cp1251[@]}"
exit $failed
