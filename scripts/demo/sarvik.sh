#!/usr/bin/env bash
# Demo: start the serial gateway simulator on a fresh pseudo-terminal and Sarvik
# pointed at it. The stored port setting is not touched (--port is for this run
# only). The simulator echoes every telegram and sends "status" every 2 s.
# Usage: scripts/demo/sarvik.sh <bindir> [extra sarvik args]; BUSBENCH_TOOL=fbsarvik starts the second build.
set -euo pipefail

bindir=${1:?usage: sarvik.sh <bindir> [sarvik args]}
shift

source "$(dirname "$0")/lib.sh"
# The simulator's first line is the device path to open.
demo_start_sim '^/dev/' "can a pseudo-terminal be opened?" \
    "$bindir/sarvik-sim" --quiet --delay-ms 20 --periodic-ms 2000 --periodic 'status OK\h0D\\h0A\'
port=$(head -n 1 "$demo_log")
echo "sarvik demo: simulator on $port"

# In the background so that a signal to this script ends the demo at once.
"$bindir/${BUSBENCH_TOOL:-sarvik}" --port "$port" "$@" &
tool=$!
status=0
wait "$tool" || status=$?
tool=
exit "$status"
