#!/usr/bin/env bash
# The headless invoker: one command, a script, and its exact output forms.
set -euo pipefail
invoke=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

out=$("$invoke" read_text_file '{"path":"/nonexistent"}' || true)
[ "$out" = "err Could not read /nonexistent: No such file or directory (os error 2)" ] || fail "read: $out"

out=$("$invoke" Read_text_file || true)
[ "$out" = "err Command Read_text_file not found" ] || fail "not found: $out"

printf 'caf\xc3\xa9 "q"\n' > "$tmp/in.txt"
cat > "$tmp/script" <<SCRIPT
# comment lines and blank lines are skipped

save_text_file {"path":"$tmp/out.txt","contents":"hello\\r\\n"}
read_text_file {"path":"$tmp/out.txt"}
read_text_file {"path":"$tmp/in.txt"}
list_serial_ports
SCRIPT
out=$("$invoke" --script "$tmp/script")
expected=$(printf '%s\n' 'ok null' 'ok "hello\r\n"' 'ok "café \"q\"\n"')
[ "$(printf '%s\n' "$out" | head -n 3)" = "$expected" ] || fail "script: $out"
printf '%s\n' "$out" | sed -n 4p | grep -q '^ok \[' || fail "serial list: $out"

# A script that ends with disconnect still reports the end of each session.
python3 "$TV_SOURCE_DIR/tests/fixtures/fake_switch.py" --pty "$tmp/pty" --lifetime 60 &
fake=$!
trap 'kill $fake 2>/dev/null; rm -rf "$tmp"' EXIT
for _ in $(seq 200); do [ -s "$tmp/pty" ] && break; sleep 0.1; done
pty=$(cat "$tmp/pty")
cat > "$tmp/session" <<SCRIPT
connect {"req":{"transport":{"kind":"serial","port":"$pty","baud":9600},"dialect":"cisco-cbs","user":"admin","password":"secret"}}
connect {"req":{"transport":{"kind":"serial","port":"$pty","baud":9600},"dialect":"cisco-cbs","user":"admin","password":"secret"}}
disconnect
SCRIPT
out=$("$invoke" --script "$tmp/session")
[ "$(printf '%s\n' "$out" | grep -c '^ok {"prompt":"switch#"')" = 2 ] || fail "connect: $out"
[ "$(printf '%s\n' "$out" | grep -c '^event session-closed null$')" = 2 ] || fail "session end: $out"
echo "invoke: ok"
