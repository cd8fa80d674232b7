# Helpers of the package tests (sourced). Each check prints what failed and counts it;
# a test ends with `finish`, non-zero when any check failed.
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
check_file() { [ -f "$1" ] || fail "missing file ${1#$ROOT}"; }
finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures check(s) failed" >&2
        exit 1
    fi
    echo "all checks passed"
}
# Runs a program of the suite without a display, settings or user files of the caller.
run_tool() {
    env -i PATH=/usr/bin:/bin QT_QPA_PLATFORM=offscreen HOME="$SCRATCH/home" \
        XDG_CONFIG_HOME="$SCRATCH/home/.config" XDG_RUNTIME_DIR="$SCRATCH/home" \
        timeout 20 "$@"
}
