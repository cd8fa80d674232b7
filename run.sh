#!/usr/bin/env bash
# ./run.sh <tool> [--demo] [tool arguments]
# Installs what is missing, builds the tool incrementally and starts it. With --demo
# the tool starts against its simulated gateway counterpart.
set -u
source "$(dirname "$0")/scripts/lib.sh"
cd "$BUSBENCH_ROOT"

# tool name -> folder that builds it
declare -A TOOL_DIRS=(
    [sarvik]=serial [fbsarvik]=serial [murvane]=devicenet [brisel]=canopen [tolvik]=profibus
    [vanmir]=ethernet [holvast]=profinet [gristel]=ethernetip
)

available_tools() {
    local t
    for t in sarvik fbsarvik murvane brisel tolvik vanmir holvast gristel; do
        [ -f "${TOOL_DIRS[$t]}/CMakeLists.txt" ] && grep -qE "(add_executable|busbench_add_tool)\\($t([ )]|$)" "${TOOL_DIRS[$t]}"/CMakeLists.txt "${TOOL_DIRS[$t]}"/*/CMakeLists.txt 2>/dev/null && echo "$t"
    done
}

usage() {
    echo "usage: ./run.sh <tool> [--demo] [tool arguments]"
    echo "tools available: $(available_tools | tr '\n' ' ')"
    echo "Every tool also runs without a window: ./run.sh <tool> --headless --help"
}

if [ $# -lt 1 ] || [ "$1" = "-h" ] || [ "$1" = "--help" ]; then
    usage
    exit 0
fi
tool="$(echo "$1" | tr 'A-Z' 'a-z')"
shift
if ! available_tools | grep -qx "$tool"; then
    echo "'$tool' is not a tool of this build."
    usage
    exit 1
fi

demo=0
headless=0
args=()
for a in "$@"; do
    case "$a" in
        --demo) demo=1 ;;
        --headless) headless=1; args+=("$a") ;;
        *) args+=("$a") ;;
    esac
done

busbench_install_missing || exit 1
BUSBENCH_CMAKE_ARGS=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
targets=("$tool")
if [ "$demo" -eq 1 ]; then
    base="${tool#fb}"
    [ "$base" = "sarvik" ] || base="$tool"
    targets+=("$base-sim")
fi
busbench_build build "${targets[@]}" >/dev/null || { echo "build failed: run 'cmake --build build' to see why" >&2; exit 1; }

if [ "$headless" -eq 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != "offscreen" ]; then
    echo "No display found (neither DISPLAY nor WAYLAND_DISPLAY is set), so the window cannot open."
    echo "Start it on a desktop, under a virtual display (xvfb-run -a ./run.sh $tool ...),"
    echo "or without a window: ./run.sh $tool --headless --help"
    exit 1
fi

bin="$BUSBENCH_ROOT/build/bin"
# Holvast talks raw Ethernet: it needs CAP_NET_RAW. Rather than running it as root,
# offer to grant the capability to the binary (lost at each rebuild).
if [ "$tool" = "holvast" ] && [ "$(id -u)" -ne 0 ] && command -v getcap >/dev/null 2>&1 &&
    ! getcap "$bin/holvast" 2>/dev/null | grep -q cap_net_raw; then
    grant="sudo setcap cap_net_raw+ep $bin/holvast"
    if [ -t 0 ]; then
        read -r -p "Holvast needs raw Ethernet access (CAP_NET_RAW). Grant it now with '$grant'? [y/N] " answer
        case "$answer" in [yY]*) $grant || echo "setcap failed; Holvast will say what is missing." ;; esac
    else
        echo "Holvast needs raw Ethernet access; grant it once with: $grant"
    fi
fi
if [ "$demo" -eq 1 ]; then
    demo_script="scripts/demo/${tool}.sh"
    [ -f "$demo_script" ] || demo_script="scripts/demo/${tool#fb}.sh"
    if [ ! -f "$demo_script" ]; then
        echo "$tool has no demo yet."
        exit 1
    fi
    BUSBENCH_TOOL="$tool" exec bash "$demo_script" "$bin" "${args[@]}"
fi
exec "$bin/$tool" "${args[@]}"
