#!/usr/bin/env bash
# Cross-builds the Qt-free protocol cores (every */core and common/core) and their core
# tests for 64-bit Windows with MinGW-w64, and runs the tests under Wine.
#
#   scripts/windows-cores.sh [--build-only] [build dir]     (default: build-windows)
#
# GoogleTest is built for the target first from Debian's googletest sources, into
# <build dir>/gtest. Wine keeps its own prefix in <build dir>/wine (the toolchain file
# sets it for CTest), so `ctest` in the build dir runs the tests under Wine too.
set -u
source "$(dirname "$0")/lib.sh"
cd "$BUSBENCH_ROOT"
build_only=0
dir=""
for arg in "$@"; do
    case "$arg" in
        -h|--help) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        --build-only) build_only=1 ;;
        *) dir="$arg" ;;
    esac
done
dir="$(realpath -m "${dir:-build-windows}")"
toolchain="$BUSBENCH_ROOT/cmake/mingw-w64-x86_64.cmake"

busbench_install_missing || exit 1
mkdir -p "$dir"

if [ ! -f "$dir/gtest/lib/cmake/GTest/GTestConfig.cmake" ]; then
    echo "== GoogleTest for Windows"
    cmake -S /usr/src/googletest -B "$dir/gtest-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$dir/gtest" >/dev/null || exit 1
    cmake --build "$dir/gtest-build" --parallel "$(nproc)" >/dev/null || exit 1
    cmake --install "$dir/gtest-build" >/dev/null || exit 1
fi

BUSBENCH_CMAKE_ARGS=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$toolchain"
                     -DBUSBENCH_WINDOWS_PREFIX="$dir/gtest" -DBUSBENCH_CORES_ONLY=ON -DBUSBENCH_BENCH=OFF)
busbench_build "$dir" || exit 1

# The prefix is made once, before the tests start it from several processes at a time.
if [ ! -f "$dir/wine/system.reg" ]; then
    WINEPREFIX="$dir/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" wineboot --init >/dev/null 2>&1
    WINEPREFIX="$dir/wine" wineserver --wait
fi
[ "$build_only" -eq 1 ] && exit 0

(cd "$dir" && ctest --output-on-failure --timeout 300 --parallel "$(nproc)")
