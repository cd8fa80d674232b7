#!/usr/bin/env bash
# Demo of Gristel: starts the EtherNet/IP adapter simulator on 127.0.0.2 and Gristel
# set up to reach it from 127.0.0.1 (command-line settings, never stored). Multicast
# input works on the loopback interface, so no namespace is needed.
# Usage: gristel.sh <bindir> [extra gristel arguments]
set -euo pipefail
bindir=${1:?usage: gristel.sh <bindir> [gristel arguments]}
shift

source "$(dirname "$0")/lib.sh"
demo_start_sim '^listening;' "is TCP 44818 or UDP 2222 on 127.0.0.2 in use?" \
    "$bindir/gristel-sim" --address 127.0.0.2 --product-name "Busbench demo adapter"

# The window scans and starts at once; a headless run does that anyway.
connect=--connect
for a in "$@"; do [[ $a == --headless ]] && connect=; done
# In the background so that a signal to this script ends the demo at once.
"$bindir/gristel" --device 127.0.0.2 --own 127.0.0.1 --rpi 100 $connect "$@" &
tool=$!
wait "$tool"
