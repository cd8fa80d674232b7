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

source "$(dirname "$0")/lib.sh"
demo_start_sim '^ready' "is TCP or UDP port 2000 on 127.0.0.1 in use?" "$bindir/vanmir-sim" --port 2000

headless=0
for a in "$@"; do [[ $a == --headless ]] && headless=1; done
if [[ $headless == 1 ]]; then
    "$bindir/vanmir" --tcp-client 127.0.0.1:2000 "$@" &
else
    "$bindir/vanmir" --remote 127.0.0.1:2000 --local-port 2001 --protocol tcp --role client --start --no-store "$@" &
fi
tool=$!
wait "$tool"
