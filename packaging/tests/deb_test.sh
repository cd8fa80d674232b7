#!/usr/bin/env bash
# The Debian package that scripts/package-deb.sh built in this tree: unpacked into a
# scratch root with dpkg -x, every program answers --headless --help and --version
# there, every desktop entry's Exec and Icon resolve inside the package, each program
# has its man page, the control data is complete, no maintainer script changes the
# system, and lintian finds no error.
#   deb_test.sh <build dir> <version> "<programs>" "<tools>"
# Exit 77 (skipped) when no package of this version was built, or it is older than
# the programs it should hold.
set -u
source "$(dirname "$0")/lib.sh"
BUILD="$1" VERSION="$2" PROGRAMS="$3" TOOLS="$4"

deb="$(ls "$BUILD"/busbench_"$VERSION"_*.deb 2>/dev/null | head -1)"
if [ -z "$deb" ]; then
    echo "SKIP: no busbench_${VERSION}_*.deb in $BUILD; scripts/package-deb.sh builds it"
    exit 77
fi
for program in $PROGRAMS; do
    if [ "$BUILD/bin/$program" -nt "$deb" ]; then
        echo "SKIP: $(basename "$deb") is older than bin/$program; run scripts/package-deb.sh again"
        exit 77
    fi
done
echo "package: $deb"

SCRATCH="$(mktemp -d)"
trap 'rm -rf "$SCRATCH"' EXIT
ROOT="$SCRATCH/root"
mkdir -p "$ROOT" "$SCRATCH/home" "$SCRATCH/control"
dpkg -x "$deb" "$ROOT" || { fail "dpkg -x"; finish; }
dpkg-deb -e "$deb" "$SCRATCH/control" || fail "dpkg-deb -e"

# Control data: the name and version, library dependencies found by dpkg-shlibdeps.
[ "$(dpkg-deb -f "$deb" Package)" = busbench ] || fail "Package is not busbench"
[ "$(dpkg-deb -f "$deb" Version)" = "$VERSION" ] || fail "Version is not $VERSION"
depends="$(dpkg-deb -f "$deb" Depends)"
for lib in libqt6core6 libqt6widgets6 libqt6serialport6 libqt6network6 libpcap0.8 libc6 libstdc++6; do
    echo "$depends" | grep -q "\b$lib\b" || fail "Depends lacks $lib: $depends"
done
[ "$(dpkg-deb -f "$deb" Description | wc -l)" -gt 3 ] || fail "Description has no long text"
# No maintainer script at all: nothing is done to the system on install or removal.
for script in preinst postinst prerm postrm config; do
    [ -e "$SCRATCH/control/$script" ] && fail "the package has a $script script"
done

export SCRATCH
for program in $PROGRAMS; do
    bin="$ROOT/usr/bin/$program"
    [ -x "$bin" ] || { fail "usr/bin/$program is not in the package"; continue; }
    check_file "$ROOT/usr/share/man/man1/$program.1.gz"
    case "$program" in *-sim) continue ;; esac
    out="$(run_tool "$bin" --headless --help 2>&1)" || fail "$program --headless --help: status $?"
    echo "$out" | grep -q -- '--headless' || fail "$program --headless --help does not list --headless: $out"
    echo "$out" | grep -q -- '--send' || fail "$program --headless --help does not list --send: $out"
    out="$(run_tool "$bin" --version 2>&1)" || fail "$program --version: status $?"
    [ "${out##* }" = "$VERSION" ] || fail "$program --version says '$out', the package is $VERSION"
    # The man page has the headless contract.
    zcat "$ROOT/usr/share/man/man1/$program.1.gz" 2>/dev/null | grep -q '^\.SH EXIT STATUS' ||
        fail "$program.1 has no EXIT STATUS section"
done

# Each menu entry's program opens its window (offscreen) and is still running 3 s later.
declare -A pids=()
for tool in $TOOLS; do
    [ -x "$ROOT/usr/bin/$tool" ] || continue
    (cd "$SCRATCH/home" && exec env -i PATH=/usr/bin:/bin QT_QPA_PLATFORM=offscreen HOME="$SCRATCH/home" \
        XDG_CONFIG_HOME="$SCRATCH/home/.config" XDG_RUNTIME_DIR="$SCRATCH/home" \
        "$ROOT/usr/bin/$tool" >"$SCRATCH/$tool.window.log" 2>&1) &
    pids[$tool]=$!
done
sleep 3
for tool in "${!pids[@]}"; do
    if kill -0 "${pids[$tool]}" 2>/dev/null; then
        kill "${pids[$tool]}"
    else
        wait "${pids[$tool]}"
        fail "$tool ended (status $?) instead of showing its window: $(cat "$SCRATCH/$tool.window.log")"
    fi
done
wait

for tool in $TOOLS; do
    entry="$ROOT/usr/share/applications/busbench-$tool.desktop"
    check_file "$entry"
    [ -f "$entry" ] || continue
    exec="$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")"
    [ -n "$exec" ] && [ -x "$ROOT/usr/bin/$exec" ] || fail "$entry: Exec '$exec' is not a program of the package"
    icon="$(sed -n 's/^Icon=//p' "$entry")"
    [ -f "$ROOT/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] ||
        fail "$entry: Icon '$icon' has no scalable icon"
    [ -f "$ROOT/usr/share/icons/hicolor/48x48/apps/$icon.png" ] ||
        fail "$entry: Icon '$icon' has no 48x48 icon"
done
check_file "$ROOT/usr/share/doc/busbench/copyright"
check_file "$ROOT/usr/share/doc/busbench/README.Debian"
grep -q 'setcap cap_net_raw+ep /usr/bin/holvast' "$ROOT/usr/share/doc/busbench/README.Debian" ||
    fail "README.Debian does not say how to grant CAP_NET_RAW to holvast"
grep -q 'usermod -aG dialout' "$ROOT/usr/share/doc/busbench/README.Debian" ||
    fail "README.Debian does not say how to join dialout"

if command -v lintian >/dev/null 2>&1; then
    lintian --tag-display-limit 0 "$deb" >"$SCRATCH/lintian.txt" 2>&1
    cat "$SCRATCH/lintian.txt"
    grep -q '^E: ' "$SCRATCH/lintian.txt" && fail "lintian reports errors"
else
    fail "lintian is not installed"
fi
finish
