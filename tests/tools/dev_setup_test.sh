#!/usr/bin/env bash
# ./dev setup refuses a Node.js too old for the page's build, at once and
# before it installs anything, naming the version it needs and the one found.
set -euo pipefail
dev=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A PATH of the few programs ./dev uses before and around the check, with
# stand-ins for node, npm and dpkg-query (which says every package is
# installed, so an accepted run installs nothing).
bin=$tmp/bin
mkdir "$bin"
for p in bash dirname readlink nproc grep; do ln -s "$(command -v "$p")" "$bin/$p"; done
printf '#!/bin/sh\necho "install ok installed"\n' > "$bin/dpkg-query"
chmod +x "$bin/dpkg-query"

run_with() {  # VERSION (or "none"), then whether npm is there
  rm -f "$bin/node"
  if [ "$1" != none ]; then printf '#!/bin/sh\necho %s\n' "$1" > "$bin/node"; chmod +x "$bin/node"; fi
  rm -f "$bin/npm"
  if [ "${2:-npm}" = npm ]; then printf '#!/bin/sh\nexit 0\n' > "$bin/npm"; chmod +x "$bin/npm"; fi
  status=0
  out=$(env -i HOME="$tmp" PATH="$bin" "$dev" setup 2>&1) || status=$?
}

needed="building the page needs Node.js 20.19 or later (on Node.js 22, 22.12 or later) with npm"
for case in "none|none" "v18.20.4|v18.20.4" "v20.18.3|v20.18.3" "v21.7.3|v21.7.3" \
            "v22.11.0|v22.11.0" "garbage|garbage" "v20.19.0 nonpm|v20.19.0 without npm"; do
  version=${case%%|*} found=${case#*|}
  npm=npm
  case $version in *" nonpm") version=${version% nonpm} npm=none ;; esac
  run_with "$version" "$npm"
  [ "$status" -eq 1 ] || fail "$version: exit status $status: $out"
  [ "$out" = "dev: $needed; found: $found.
     Debian 12's own nodejs is too old; install a newer Node.js (from nodejs.org or NodeSource) and run ./dev again." ] ||
    fail "$version: $out"
done

for version in v20.19.0 v20.20.2 v22.12.0 v24.1.0; do
  run_with "$version"
  [ "$status" -eq 0 ] || fail "$version refused (status $status): $out"
  case $out in *"needs Node.js"*) fail "$version: $out" ;; esac
done
echo "dev setup: Node.js checks pass"
