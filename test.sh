#!/usr/bin/env bash
# Installs what is missing, builds everything (the tools, the sanitizer build of the
# protocol cores, the fuzz targets when clang is there) and runs every test through
# CTest. Exits non-zero on any failure.
#
#   ./test.sh              the default run
#   ./test.sh --asan-all   also the whole tree, windows included, built and tested
#                          under AddressSanitizer and UBSan (build-asan-all; long)
#   FUZZ_SECONDS=600 ./test.sh   each fuzz target runs that long instead of 5 s
set -u
source "$(dirname "$0")/scripts/lib.sh"
cd "$BUSBENCH_ROOT"

asan_all=0
for arg in "$@"; do
    case "$arg" in
        --asan-all) asan_all=1 ;;
        -h|--help) sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "test.sh: unknown option $arg (see --help)" >&2; exit 64 ;;
    esac
done
if [ -n "${FUZZ_SECONDS:-}" ] && ! [[ "$FUZZ_SECONDS" =~ ^[1-9][0-9]*$ ]]; then
    echo "test.sh: FUZZ_SECONDS must be a whole number of seconds above 0" >&2
    exit 64
fi

busbench_install_missing || exit 1

failed=0
total_pass=0
total_fail=0

run_ctest() {
    local dir="$1"
    shift
    local log
    log="$(mktemp)"
    (cd "$dir" && ctest --output-on-failure --timeout 300 --parallel "$(nproc)" "$@") 2>&1 | tee "$log"
    local rc=${PIPESTATUS[0]}
    local line
    line="$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1)"
    if [ -n "$line" ]; then
        local nfail nall
        nfail="$(echo "$line" | sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/')"
        nall="$(echo "$line" | sed -E 's/.* failed out of ([0-9]+).*/\1/')"
        total_fail=$((total_fail + nfail))
        total_pass=$((total_pass + nall - nfail))
    fi
    rm -f "$log"
    [ "$rc" -eq 0 ] || failed=1
}

echo "== build: tools, simulators, tests, benchmarks"
BUSBENCH_CMAKE_ARGS=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
busbench_build build || exit 1

echo "== package: the Debian package of build/ (the test packaging.deb unpacks and checks it)"
scripts/package-deb.sh build || { failed=1; total_fail=$((total_fail + 1)); }

echo "== build: protocol cores with AddressSanitizer and UBSan"
BUSBENCH_CMAKE_ARGS=(-DCMAKE_BUILD_TYPE=Debug -DBUSBENCH_CORES_ONLY=ON -DBUSBENCH_SANITIZE=ON -DBUSBENCH_BENCH=OFF)
busbench_build build-asan || exit 1

have_clang=0
if command -v clang++ >/dev/null 2>&1; then
    have_clang=1
    echo "== build: fuzz targets (clang, libFuzzer)"
    BUSBENCH_CMAKE_ARGS=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
                         -DBUSBENCH_CORES_ONLY=ON -DBUSBENCH_FUZZ=ON -DBUSBENCH_BENCH=OFF)
    busbench_build build-fuzz || exit 1
    # The run length is a cache value of the fuzz tree: set it for this run.
    cmake -S "$BUSBENCH_ROOT" -B build-fuzz -DBUSBENCH_FUZZ_SECONDS="${FUZZ_SECONDS:-5}" >/dev/null || exit 1
fi

echo "== build: protocol cores for Windows (MinGW-w64; their tests run under Wine)"
scripts/windows-cores.sh --build-only build-windows || exit 1

if [ "$asan_all" -eq 1 ]; then
    echo "== build: the whole tree with AddressSanitizer and UBSan"
    BUSBENCH_CMAKE_ARGS=(-DCMAKE_BUILD_TYPE=Debug -DBUSBENCH_SANITIZE=ON -DBUSBENCH_BENCH=OFF)
    busbench_build build-asan-all || exit 1
fi

echo "== tests"
run_ctest build
echo "== tests of the cores under sanitizers"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_ctest build-asan
if [ "$asan_all" -eq 1 ]; then
    echo "== tests of the whole tree under sanitizers"
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        LSAN_OPTIONS="suppressions=$BUSBENCH_ROOT/scripts/lsan_suppressions.txt" run_ctest build-asan-all
fi
echo "== tests of the cores built for Windows, under Wine"
run_ctest build-windows
if [ "$have_clang" -eq 1 ]; then
    echo "== fuzzing (bounded: ${FUZZ_SECONDS:-5} s per target)"
    run_ctest build-fuzz -L fuzz
fi

echo "== quick load benchmarks (the windows under short loads, in process and as programs on an X server; a lost byte fails)"
for bench in "build/bin/sarvik_load_bench --benchmark_filter=Paced300B/0/0" \
             "build/bin/bench_vanmir_load --benchmark_filter=Paced1MBs/0/1|Small16Bx100k/1/0" \
             "build/bin/sarvik_outside_bench --benchmark_filter=Paced300B/0" \
             "build/bin/bench_vanmir_outside --benchmark_filter=Small16Bx100k/0|Paced10kB/1"; do
    out="$(BUSBENCH_BENCH_QUICK=1 $bench 2>&1)"
    echo "$out" | grep -E "iterations|ERROR"
    if ! echo "$out" | grep -q "iterations" || echo "$out" | grep -q "ERROR OCCURRED"; then
        failed=1
        total_fail=$((total_fail + 1))
    else
        total_pass=$((total_pass + 1))
    fi
done

echo
echo "test.sh: $total_pass passed, $total_fail failed"
exit "$failed"
