#!/usr/bin/env bash
# `cmake --install` into a scratch prefix lays out the suite, and the installed programs
# find their data there: the help pages (through the Help command's lookup) and Tolvik's
# sample GSD file (a headless run from an unrelated working folder).
#   install_layout_test.sh <build dir> <help probe> "<programs>" "<tools>" "<icon sizes>"
set -u
source "$(dirname "$0")/lib.sh"
BUILD="$1" PROBE="$2" PROGRAMS="$3" TOOLS="$4" SIZES="$5"
SCRATCH="$(mktemp -d)"
trap 'rm -rf "$SCRATCH"' EXIT
ROOT="$SCRATCH/prefix"
mkdir -p "$SCRATCH/home" "$SCRATCH/work"

cmake --install "$BUILD" --prefix "$ROOT" >"$SCRATCH/install.log" 2>&1 ||
    { cat "$SCRATCH/install.log"; fail "cmake --install"; finish; }

for program in $PROGRAMS; do
    [ -x "$ROOT/bin/$program" ] || fail "bin/$program is not installed"
    check_file "$ROOT/share/man/man1/$program.1.gz"
done
for tool in $TOOLS; do
    check_file "$ROOT/share/applications/busbench-$tool.desktop"
    check_file "$ROOT/share/icons/hicolor/scalable/apps/busbench-$tool.svg"
    for size in $SIZES; do
        png="$ROOT/share/icons/hicolor/${size}x${size}/apps/busbench-$tool.png"
        check_file "$png"
        # A PNG of the size its folder says.
        [ -f "$png" ] && [ "$(identify -format '%wx%h' "$png" 2>/dev/null)" = "${size}x${size}" ] ||
            fail "$png is not a ${size}x${size} image"
    done
    check_file "$ROOT/share/busbench/help/$tool.html"
done
check_file "$ROOT/share/busbench/help/index.html"
check_file "$ROOT/share/busbench/QZGW2079.GSD"
check_file "$ROOT/share/metainfo/com.zerrik.busbench.metainfo.xml"
check_file "$ROOT/share/doc/busbench/examples/holvast.ini"
check_file "$ROOT/share/doc/busbench/examples/gristel.ini"
# Nothing but programs in bin/: no test program, no data beside them.
for f in "$ROOT"/bin/*; do
    name="$(basename "$f")"
    case " $PROGRAMS " in *" $name "*) ;; *) fail "bin/$name is not one of the suite's programs" ;; esac
done

# The Help command's lookup, run from the installed bin/, finds the installed pages.
cp "$PROBE" "$ROOT/bin/help-probe"
for page in index.html tolvik.html holvast.html; do
    found="$(run_tool "$ROOT/bin/help-probe" "$page")"
    [ "$found" = "$(realpath "$ROOT/share/busbench/help/$page")" ] ||
        fail "help lookup of $page from bin/ gave '$found'"
done
rm -f "$ROOT/bin/help-probe"

# Tolvik started from another folder takes its default GSD file from share/busbench.
if [ -x "$ROOT/bin/tolvik" ]; then
    out="$(cd "$SCRATCH/work" && run_tool "$ROOT/bin/tolvik" --headless --backend sim --for 0.2 2>&1)"
    echo "$out" | grep -q 'Cannot open file' && fail "installed tolvik does not find its GSD file: $out"
    echo "$out" | grep -q 'init: open slave' || fail "installed tolvik did not open the slave: $out"
fi
finish
