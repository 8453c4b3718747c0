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
echo "invoke: ok"
