#!/bin/sh
# scan_subnet with the real ping and arp, run inside a network namespace made
# here and wired by a veth pair to a second one that holds the only host.
# Nothing outside the two namespaces is pinged. Skipped (77) where network
# namespaces cannot be made; where CI is set that is a failure.
invoke=$1
skip() {
  if [ -n "${CI:-}" ]; then echo "FAIL: $1 (CI is set, so this may not skip)"; exit 1; fi
  echo "$1: skipped"; exit 77
}
command -v ip >/dev/null 2>&1 || skip "no ip command"
ns=tvscan$$
ip netns add "${ns}a" 2>/dev/null || skip "network namespaces unavailable"
cleanup() { ip netns del "${ns}a" 2>/dev/null; ip netns del "${ns}b" 2>/dev/null; }
trap cleanup EXIT
ip netns add "${ns}b" || skip "a second network namespace could not be made"
ip -n "${ns}a" link add eth7 type veth peer name eth8 netns "${ns}b" || skip "no veth"
ip -n "${ns}a" link set lo up
ip -n "${ns}a" addr add 10.213.7.1/30 dev eth7
ip -n "${ns}a" link set eth7 up
ip -n "${ns}b" addr add 10.213.7.2/30 dev eth8
ip -n "${ns}b" link set eth8 up
mac=$(ip netns exec "${ns}b" cat /sys/class/net/eth8/address)
out=$(timeout 120 ip netns exec "${ns}a" "$invoke" scan_subnet '{"cidr":"10.213.7.0/30"}')
expected="ok [{\"ip\":\"10.213.7.2\",\"mac\":\"$mac\",\"vlan\":null,\"interface\":\"eth7\"}]"
if [ "$out" != "$expected" ]; then
  echo "FAIL: got $out"
  echo "      want $expected"
  exit 1
fi
echo "real ping: ok"
