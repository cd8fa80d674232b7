#!/usr/bin/env bash
# Demo of Murvane: starts the converter simulator on a fresh pseudo-terminal with one
# DeviceNet slave at MAC ID 5 (12 input bytes, 20 output bytes, outputs echoed into
# the inputs, so both directions are fragmented) and Murvane on it. No stored setting
# is touched (--port is for this run only, and nothing is written back). MURVANE_DEMO_PCAP=FILE keeps the
# bus traffic as a capture (pcap, SocketCAN).
# Usage: murvane.sh <bindir> [extra murvane arguments]
set -euo pipefail
bindir=${1:?usage: murvane.sh <bindir> [murvane arguments]}
shift

source "$(dirname "$0")/lib.sh"
# The simulator's first line is the device path to open; it keeps its standard input
# for commands (silent, answer, allocate-only, dupmac), here none.
sim_args=(--dn-slave 5:12:20)
[[ -n ${MURVANE_DEMO_PCAP:-} ]] && sim_args+=(--pcap "$MURVANE_DEMO_PCAP")
demo_start_sim '^/' "can the simulator open a pseudo-terminal?" \
    "$bindir/can-sim" --quiet "${sim_args[@]}"
port=$(grep -m1 '^/' "$demo_log")
echo "murvane demo: converter simulator on $port"

mac=(--mac 5)
# The window writes no settings back (--no-store): the demo leaves the user's line,
# history and window place as they were. The headless run stores nothing anyway.
store=(--no-store)
for a in "$@"; do
    [[ $a == --mac ]] && mac=()
    [[ $a == --headless ]] && store=()
done
# In the background so that a signal to this script ends the demo at once.
"$bindir/murvane" --port "$port" "${mac[@]}" "${store[@]}" "$@" &
tool=$!
wait "$tool"
