#!/usr/bin/env bash
# Demo: start the serial gateway simulator on a fresh pseudo-terminal and Sarvik
# pointed at it. The stored port setting is not touched (--port is for this run
# only). The simulator echoes every telegram and sends "status" every 2 s.
# Usage: scripts/demo/sarvik.sh <bindir> [extra sarvik args]; BUSBENCH_TOOL=fbsarvik starts the second build.
set -euo pipefail

bindir=${1:?usage: sarvik.sh <bindir> [sarvik args]}
shift

sim_out=$(mktemp)
sim_pid=
cleanup() {
  if [[ -n "$sim_pid" ]] && kill -0 "$sim_pid" 2>/dev/null; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -f "$sim_out"
}
trap cleanup EXIT INT TERM

"$bindir/sarvik-sim" --quiet --delay-ms 20 --periodic-ms 2000 --periodic 'status OK\h0D\\h0A\' >"$sim_out" &
sim_pid=$!

# The simulator's first line is the device path to open.
port=
for _ in $(seq 1 100); do
  port=$(head -n 1 "$sim_out" 2>/dev/null || true)
  [[ -n "$port" ]] && break
  if ! kill -0 "$sim_pid" 2>/dev/null; then
    echo "sarvik demo: the simulator did not start" >&2
    exit 1
  fi
  sleep 0.05
done
if [[ -z "$port" ]]; then
  echo "sarvik demo: the simulator printed no device path" >&2
  exit 1
fi
echo "sarvik demo: simulator on $port"

status=0
"$bindir/${BUSBENCH_TOOL:-sarvik}" --port "$port" "$@" || status=$?
exit "$status"
