# Shared by the demo launchers (sourced): starts a simulator in the background,
# waits for its ready line and stops it (and the tool) when the demo ends.
# After sourcing: demo_start_sim READY_REGEX HINT COMMAND...; then start the tool
# in the background, set tool=$!, and wait for it.

demo_log=$(mktemp)
sim=
tool=
demo_cleanup() {
    [[ -n ${tool:-} ]] && kill "$tool" 2>/dev/null || true
    [[ -n ${sim:-} ]] && kill "$sim" 2>/dev/null || true
    [[ -n ${sim:-} ]] && wait "$sim" 2>/dev/null || true
    rm -f "$demo_log"
}
trap demo_cleanup EXIT
trap 'exit 130' INT TERM

demo_start_sim() {
    local ready=$1 hint=$2
    shift 2
    "$@" >"$demo_log" 2>&1 &
    sim=$!
    for _ in $(seq 50); do
        grep -q "$ready" "$demo_log" && return 0
        if ! kill -0 "$sim" 2>/dev/null; then
            echo "$(basename "$1") did not start ($hint):" >&2
            cat "$demo_log" >&2
            exit 1
        fi
        sleep 0.1
    done
    echo "$(basename "$1") did not get ready ($hint)" >&2
    exit 1
}
