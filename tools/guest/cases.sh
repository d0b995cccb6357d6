# The guest's cases, sourced by /init with the results channel on descriptor 3.
CHECK=/bin/velbo7t-check

# run NAME [guest-helper options] -- PROGRAM ARGS...: one case, its record to the host.
run() { guest-helper run "$@" >&3; }
# ask WHAT: the host changes something and says "done".
ask() {
  echo "{\"request\": \"$1\"}" >&3
  read -r reply <&3
  [ "$reply" = done ] || echo "init: the host answered '$reply' to $1"
}

run boot.uname -- /bin/uname -r
