#!/usr/bin/env bash
# The Debian and RPM packages, built by CPack from this tree. The .rpm is
# read back with rpm; the .deb is installed with dpkg, started under Xvfb,
# then removed without leaving files behind.
#   package_test.sh BUILD_DIR
# Exits 77 (skipped) where it cannot run: no desktop shell in this tree, or
# (for the .deb's install) no administrator rights, or a Tessavane already
# installed on this machine. Where CI is set a skip is a failure.
set -euo pipefail
build=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { [ -z "${CI:-}" ] || fail "$* (CI is set, so this may not skip)"; echo "SKIP: $*"; exit 77; }

[ -d "$TV_SOURCE_DIR/src/shell" ] || skip "the desktop shell is not built yet"

tmp=$(mktemp -d)
installed=0
cleanup() {
  if [ "$installed" = 1 ]; then as_root dpkg -r tessavane >/dev/null 2>&1 || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT

# Whether the executable in a package carries the kind mark KIND.
has_mark() {
  python3 - "$1" "$2" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
sys.exit(0 if b"TESSAVANE-PACKAGE-KIND\0" + sys.argv[2].encode() + b"\0" in data else 1)
PY
}

cpack --config "$build/CPackConfig.cmake" -G "DEB;RPM" -B "$tmp/out" >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log" >&2; fail "cpack"; }
deb=$(ls "$tmp"/out/tessavane_*_amd64.deb)
rpm=$(ls "$tmp"/out/tessavane-*.x86_64.rpm)

# The .rpm: its header, its dependencies and its files, and the "rpm" mark.
version=$(sed -n 's/^project(tessavane VERSION \([0-9.]*\).*/\1/p' "$TV_SOURCE_DIR/CMakeLists.txt")
info=$(rpm -qip "$rpm" 2>/dev/null)
grep -Eq '^Name +: tessavane$' <<<"$info" || fail "rpm name: $info"
grep -Eq "^Version +: $version\$" <<<"$info" || fail "rpm version: $info"
requires=$(rpm -qpR "$rpm" 2>/dev/null)
for d in iputils net-tools 'libcurl.so.4()(64bit)' 'libsodium.so.23()(64bit)' \
         'libwebkit2gtk-4.1.so.0()(64bit)'; do
  grep -qxF "$d" <<<"$requires" || fail "the rpm does not require $d: $requires"
done
rpm -qpl "$rpm" 2>/dev/null >"$tmp/rpm-files"
for f in /usr/bin/tessavane /usr/share/applications/tessavane.desktop; do
  grep -qxF "$f" "$tmp/rpm-files" || fail "no $f in the rpm"
done
grep -qxE '/usr|/usr/bin|/usr/share|/usr/share/applications' "$tmp/rpm-files" &&
  fail "the rpm claims a system folder: $(cat "$tmp/rpm-files")"
mkdir "$tmp/rpm-root"
rpm2archive - <"$rpm" | tar -xzf - -C "$tmp/rpm-root"
has_mark "$tmp/rpm-root/usr/bin/tessavane" rpm || fail "the rpm's package-kind mark is not rpm"

if [ "$(id -u)" -eq 0 ]; then
  as_root() { "$@"; }
elif sudo -n true 2>/dev/null; then
  as_root() { sudo -n "$@"; }
else
  skip "installing the .deb needs root or password-less sudo"
fi
# Other test runs on this machine install the same package: one at a time.
exec 9>/tmp/tessavane-package-test.lock
flock -w 900 9 || fail "another package test holds the lock"
if dpkg-query -W -f='${Status}' tessavane 2>/dev/null | grep -q 'ok installed'; then
  skip "a Tessavane package is installed on this machine already"
fi

depends=$(dpkg-deb -f "$deb" Depends)
for d in iputils-ping net-tools libcurl4 libsodium23; do
  grep -q "$d" <<<"$depends" || fail "Depends lacks $d: $depends"
done
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' | grep -v '/$' | sort >"$tmp/files"
grep -qx /usr/bin/tessavane "$tmp/files" || fail "no /usr/bin/tessavane in the package"
grep -qx /usr/share/applications/tessavane.desktop "$tmp/files" || fail "no desktop entry"

# The packaged executable carries the "deb" kind mark.
dpkg-deb -x "$deb" "$tmp/root"
has_mark "$tmp/root/usr/bin/tessavane" deb || fail "the package-kind mark is not deb"

installed=1
as_root env DEBIAN_FRONTEND=noninteractive dpkg -i "$deb" >"$tmp/dpkg.log" 2>&1 ||
  { cat "$tmp/dpkg.log" >&2; fail "dpkg -i"; }
[ -x /usr/bin/tessavane ] || fail "dpkg -i did not install /usr/bin/tessavane"

# The installed program starts and shows its window.
xvfb-run -a -s "-screen 0 1400x900x24" bash -c '
  /usr/bin/tessavane >"$1/app.log" 2>&1 &
  app=$!
  for _ in $(seq 1 120); do
    if xwininfo -root -tree 2>/dev/null | grep -q "\"Tessavane\""; then
      kill $app; wait $app 2>/dev/null; exit 0
    fi
    kill -0 $app 2>/dev/null || { wait $app; echo "exited with status $?" >>"$1/app.log"; exit 1; }
    sleep 0.5
  done
  kill $app; exit 1' _ "$tmp" || { cat "$tmp/app.log" >&2; fail "the installed application did not show its window"; }

as_root dpkg -r tessavane >"$tmp/dpkg.log" 2>&1 || { cat "$tmp/dpkg.log" >&2; fail "dpkg -r"; }
installed=0
dpkg-query -W -f='${Status}' tessavane 2>/dev/null | grep -q 'ok installed' && fail "still installed"
while read -r f; do
  [ ! -e "$f" ] || fail "$f is left after removal"
done <"$tmp/files"
echo "package: ok"
