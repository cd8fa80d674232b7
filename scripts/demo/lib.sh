# Shared by the demo launchers (sourced): starts a simulator in the background,
# waits for its ready line and stops it (and the tool) when the demo ends.
# After sourcing: demo_start_sim READY_REGEX HINT COMMAND...; then start the tool
# in the background, set tool=$!, and wait for it.
#
# A demo changes none of the user's stored settings: the tool runs on a copy of
# them (per user and machine-wide) in a temporary folder, removed at the end, so it
# starts as the user knows it and whatever it stores on exit goes with the copy.

demo_log=$(mktemp)
demo_settings=$(mktemp -d)
sim=
tool=
demo_cleanup() {
    [[ -n ${tool:-} ]] && kill "$tool" 2>/dev/null || true
    [[ -n ${sim:-} ]] && kill "$sim" 2>/dev/null || true
    [[ -n ${sim:-} ]] && wait "$sim" 2>/dev/null || true
    rm -f "$demo_log"
    rm -rf "$demo_settings"
}

demo_copy_settings() {
    local user=${XDG_CONFIG_HOME:-$HOME/.config}
    local machine=${XDG_CONFIG_DIRS:-/etc/xdg}
    machine=${machine%%:*}
    mkdir -p "$demo_settings/user" "$demo_settings/machine"
    [[ -d $user/Zerrik ]] && cp -R "$user/Zerrik" "$demo_settings/user/"
    [[ -d $machine/Zerrik ]] && cp -R "$machine/Zerrik" "$demo_settings/machine/"
    export XDG_CONFIG_HOME=$demo_settings/user XDG_CONFIG_DIRS=$demo_settings/machine
}
demo_copy_settings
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
