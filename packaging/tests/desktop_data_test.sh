#!/usr/bin/env bash
# The desktop entries and the AppStream data pass their validators, and they name each
# other and the icons consistently.
#   desktop_data_test.sh <packaging folder> <built metainfo file> "<tools>"
set -u
source "$(dirname "$0")/lib.sh"
PKG="$1" METAINFO="$2" TOOLS="$3"
ROOT="$PKG"

for tool in $TOOLS; do
    entry="$PKG/desktop/busbench-$tool.desktop"
    check_file "$entry"
    [ -f "$entry" ] || continue
    out="$(desktop-file-validate "$entry" 2>&1)" || fail "desktop-file-validate $entry: $out"
    # A hint is not a failure to the validator, but it is one here (a doubled menu entry).
    [ -z "$out" ] || fail "desktop-file-validate $entry: $out"
    grep -qx "Exec=$tool" "$entry" || fail "$entry: Exec is not the program $tool"
    grep -qx "Icon=busbench-$tool" "$entry" || fail "$entry: Icon is not busbench-$tool"
    check_file "$PKG/icons/busbench-$tool.svg"
    grep -q "<launchable type=\"desktop-id\">busbench-$tool.desktop</launchable>" "$METAINFO" ||
        fail "the AppStream data has no launcher for busbench-$tool.desktop"
done
# Every launcher the AppStream data names is a desktop entry we ship.
for id in $(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$METAINFO"); do
    check_file "$PKG/desktop/$id"
done

out="$(appstreamcli validate --no-net --pedantic "$METAINFO" 2>&1)" || fail "appstreamcli validate: $out"
echo "$out" | grep -qE '^[EWIP]: ' && fail "appstreamcli validate reports: $out"
finish
