#!/usr/bin/env bash
# Demo of Tolvik. Without arguments: the simulated slave inside the program, module
# "4 Byte In, 4 Byte Out" of the sample QZGW2079.GSD. With "serial" first: the serial
# DP slave simulator on a fresh pseudo-terminal and Tolvik's serial back-end on it at
# 187500 bit/s. The stored settings are not touched (command-line settings are for
# this run only).
# Usage: tolvik.sh <bindir> [serial] [extra tolvik arguments]
set -euo pipefail
bindir=${1:?usage: tolvik.sh <bindir> [serial] [tolvik arguments]}
shift
variant=sim
if [[ ${1:-} == serial ]]; then
    variant=serial
    shift
fi

source "$(dirname "$0")/lib.sh"
gsd=(--gsd "$bindir/QZGW2079.GSD" --module "4 Byte In, 4 Byte Out")
if [[ $variant == serial ]]; then
    demo_start_sim '^/' "can the simulator open a pseudo-terminal?" "$bindir/tolvik-sim" --quiet
    port=$(grep -m1 '^/' "$demo_log")
    echo "tolvik demo: DP slave simulator on $port"
    bus=(--backend serial --port "$port" --baud 187500)
else
    bus=(--backend sim --port SIM)
fi
# In the background so that a signal to this script ends the demo at once.
"$bindir/tolvik" "${bus[@]}" "${gsd[@]}" "$@" &
tool=$!
wait "$tool"
