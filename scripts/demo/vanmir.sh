#!/usr/bin/env bash
# Demo of Vanmir: starts vanmir-sim, a loopback echo peer for TCP and UDP on port
# 2000 (the default remote port), and Vanmir as TCP client connected to it. The
# settings come from the command line for this run only and nothing is written back
# (--no-store). Vanmir's local port is 2001 so that switching to UDP in the settings
# dialog also reaches the peer. The peer stops when Vanmir exits.
# Usage: vanmir.sh <bindir> [extra vanmir arguments]
set -euo pipefail
bindir=${1:?usage: vanmir.sh <bindir> [vanmir arguments]}
shift

log=$(mktemp)
"$bindir/vanmir-sim" --port 2000 >"$log" 2>&1 &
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
    grep -q '^ready' "$log" && break
    if ! kill -0 "$sim" 2>/dev/null; then
        echo "vanmir-sim did not start (is TCP or UDP port 2000 on 127.0.0.1 in use?):" >&2
        cat "$log" >&2
        exit 1
    fi
    sleep 0.1
done

"$bindir/vanmir" --remote 127.0.0.1:2000 --local-port 2001 --protocol tcp --role client --start --no-store "$@" &
tool=$!
wait "$tool"
