#!/bin/sh
# Builds Quorvex.dll and runs it under Wine.
#   ./build.sh demo     install what is missing, build, run the demo
#   ./build.sh test     install what is missing, build warning-free, run every test
#   ./build.sh bench    build and run the benchmarks (release build)
# BUILD_DIR chooses the build folder (default: build).
set -eu
cd "$(dirname "$0")"
top=$(pwd)
build=${BUILD_DIR:-build}
jobs=$(nproc 2>/dev/null || echo 2)

configure() {
    cmake -S "$top" -B "$build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$top/cmake/i686-w64-mingw32.cmake" \
        -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
}

command=${1:-}
[ $# -gt 0 ] && shift
case "$command" in
    demo)
        ./cmake/setup.sh
        configure
        cmake --build "$build" --target demo
        "$build/wine-run.sh" "$build/bin/demo.exe"
        "$build/wine-run.sh" --stop
        ;;
    test)
        ./cmake/setup.sh
        configure -DQUORVEX_WERROR=ON
        cmake --build "$build" -j "$jobs"
        ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"
        ;;
    bench)
        ./cmake/setup.sh
        configure
        cmake --build "$build" --target bench_all
        rm -f "$build/bin/bench-results.tsv"
        "$build/wine-run.sh" --start
        for exe in "$build"/bin/bench_*.exe; do
            (cd "$build/bin" && ./../wine-run.sh "./$(basename "$exe")" "$@")
        done
        "$build/wine-run.sh" --stop
        ;;
    *)
        sed -n '2,6p' "$0" >&2
        exit 2
        ;;
esac
