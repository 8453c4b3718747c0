#!/usr/bin/env bash
# Runs a command with DISPLAY set to an Xvfb of its own. Xvfb picks a free
# display number itself (-displayfd), so parallel runs never collide.
set -euo pipefail
dir=$(mktemp -d)
cleanup() {
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
mkfifo "$dir/fd"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$dir/fd" 2>"$dir/log" &
xvfb=$!
if ! read -r -t 30 number <"$dir/fd"; then
  echo "with_xvfb: Xvfb did not start" >&2
  cat "$dir/log" >&2
  exit 1
fi
unset WAYLAND_DISPLAY
export DISPLAY=":$number"
"$@"
