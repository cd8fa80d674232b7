#!/usr/bin/env bash
# Demo of Brisel: starts can-sim (the RS-CAN-PC-Adapter with CANopen node 01 behind
# it) on a fresh pseudo-terminal and Brisel on that line. --port is for this run only
# and the window runs with --no-store, so no stored setting is touched. A headless
# run without actions of its own runs a whole session: SetOperational, SDO read,
# write, read back, an abort, and one frame to the node's RPDO1.
# BRISEL_DEMO_PCAP=FILE keeps the bus traffic as a capture (pcap, SocketCAN).
# Usage: brisel.sh <bindir> [extra brisel arguments]
set -euo pipefail
bindir=${1:?usage: brisel.sh <bindir> [brisel arguments]}
shift

source "$(dirname "$0")/lib.sh"
sim_args=(--node 1 --heartbeat-ms 1000)
[[ -n ${BRISEL_DEMO_PCAP:-} ]] && sim_args+=(--pcap "$BRISEL_DEMO_PCAP")
demo_start_sim '^/dev/' "can a pseudo-terminal be opened?" "$bindir/can-sim" --quiet "${sim_args[@]}"
port=$(head -n 1 "$demo_log")
echo "brisel demo: converter simulator on $port"

headless=0
actions=0
for a in "$@"; do
    case "$a" in
        --headless) headless=1 ;;
        --nmt-start|--sdo-read|--sdo-read=*|--sdo-write|--sdo-write=*|--send|--send=*) actions=1 ;;
    esac
done
extra=()
if [[ $headless -eq 1 && $actions -eq 0 ]]; then
    extra=(--node 01 --nmt-start --sdo-read 1018:01 --sdo-write '2001:00:34 12' --sdo-read 2001:00
           --sdo-read 3000:00 --send '\h55\' --for 1.5)
elif [[ $headless -eq 0 ]]; then
    # The window would store the user-data line, its history and its place on exit.
    extra=(--no-store)
fi
# In the background so that a signal to this script ends the demo at once.
"$bindir/brisel" --port "$port" "${extra[@]}" "$@" &
tool=$!
status=0
wait "$tool" || status=$?
tool=
exit "$status"
