#!/usr/bin/env bash
# Demo of Holvast: a veth pair with the device's end in a network namespace of its
# own ("hvdemo", 172.16.48.233/24, running holvast-sim named "nexilus-pn-2" with no
# address yet, so that Scan/Set Device has something to set) and Holvast on the
# other end (hvdemo0, 172.16.48.1/24) in this namespace. The simulator raises an
# alarm 10 s after the first connection. Both namespace and pair are removed when
# the demo ends. Needs root (the namespace; raw Ethernet).
# Usage: holvast.sh <bindir> [extra holvast arguments]
set -euo pipefail
bindir=${1:?usage: holvast.sh <bindir> [holvast arguments]}
shift

if [[ $(id -u) -ne 0 ]]; then
    echo "The Holvast demo creates a network namespace and a veth pair: run it as root" >&2
    echo "  sudo ./run.sh holvast --demo" >&2
    exit 1
fi
ns=hvdemo
cleanup_net() {
    ip netns del "$ns" 2>/dev/null || true
    ip link del hvdemo0 2>/dev/null || true
}
cleanup_net
ip netns add "$ns"
trap 'cleanup_net' EXIT
ip link add hvdemo0 type veth peer name hvdemo1 netns "$ns"
ip netns exec "$ns" sysctl -qw net.ipv6.conf.all.disable_ipv6=1
sysctl -qw net.ipv6.conf.hvdemo0.disable_ipv6=1 || true
ip addr add 172.16.48.1/24 dev hvdemo0
ip link set hvdemo0 up
ip -n "$ns" addr add 172.16.48.233/24 dev hvdemo1
ip -n "$ns" link set hvdemo1 up
ip -n "$ns" link set lo up

source "$(dirname "$0")/lib.sh"
# lib.sh's EXIT trap stops the simulator; the network goes after it.
trap 'demo_cleanup; cleanup_net' EXIT
demo_start_sim '^ready;' "is the namespace $ns usable?" \
    ip netns exec "$ns" "$bindir/holvast-sim" --interface hvdemo1 --name nexilus-pn-2 --no-ip --alarm-after 10

headless=0
for a in "$@"; do [[ $a == --headless ]] && headless=1; done
if [[ $headless -eq 1 ]]; then
    "$bindir/holvast" --adapter hvdemo0 "$@" &
else
    echo "Holvast opens on hvdemo0; use Options > Scan/Set Device, Set, then Options > Start."
    "$bindir/holvast" --adapter hvdemo0 "$@" &
fi
tool=$!
wait "$tool"
