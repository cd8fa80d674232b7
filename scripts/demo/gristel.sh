#!/usr/bin/env bash
# Demo of Gristel: starts the EtherNet/IP adapter simulator on 127.0.0.2 and Gristel
# set up to reach it from 127.0.0.1 (command-line settings, never stored). Multicast
# input works on the loopback interface, so no namespace is needed.
# Usage: gristel.sh <bindir> [extra gristel arguments]
set -euo pipefail
bindir=${1:?usage: gristel.sh <bindir> [gristel arguments]}
shift

log=$(mktemp)
"$bindir/gristel-sim" --address 127.0.0.2 --product-name "Busbench demo adapter" >"$log" 2>&1 &
sim=$!
cleanup() {
    [[ -n ${tool:-} ]] && kill "$tool" 2>/dev/null || true
    kill "$sim" 2>/dev/null || true
    wait "$sim" 2>/dev/null || true
    rm -f "$log"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

for _ in $(seq 50); do
    grep -q '^listening;' "$log" && break
    if ! kill -0 "$sim" 2>/dev/null; then
        echo "gristel-sim did not start (is TCP 44818 or UDP 2222 on 127.0.0.2 in use?):" >&2
        cat "$log" >&2
        exit 1
    fi
    sleep 0.1
done

# The window scans and starts at once; a headless run does that anyway.
connect=--connect
for a in "$@"; do [[ $a == --headless ]] && connect=; done
# In the background so that a signal to this script ends the demo at once.
"$bindir/gristel" --device 127.0.0.2 --own 127.0.0.1 --rpi 100 $connect "$@" &
tool=$!
wait "$tool"
