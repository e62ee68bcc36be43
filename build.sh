#!/bin/sh
# Builds Quorvex.dll and runs it under Wine: ./build.sh COMMAND (the usage below).
set -eu
cd "$(dirname "$0")"

usage() {
    cat >&2 <<'EOF'
Usage: ./build.sh COMMAND
  demo     install what is missing, build, run the demo
  test [CTEST OPTIONS]
           install what is missing, then with GCC and with clang: build
           warning-free and run every test; also the package, the
           reproducibility check and the API reference
  bench [ARGS]
           build and run the benchmarks (each is given ARGS: bench_stream takes
           "cursors" for its cursor rows alone); writes build/bench/results.{tsv,svg}
  bench-clang [ARGS]
           the same built with clang, in build-clang/ (results in build-clang/bench/)
  bench-publish
           copy the last benchmark results into bench/ and their table into README.md
  differences
           write README.md's table of differences from the headers' @difference blocks
  docs     write the API reference (build/apidocs/html/index.html)
  coverage build with coverage counters (GCC, -O0): the module, and the family test
           programs for the layer's headers; run the tests one at a time,
           print lines and branches per file; HTML in build-coverage/coverage/
  mutate [--compilers=gcc,clang] [--trees=N] [COUNT] [SEED] [PATH...]
           build COUNT (300) sampled mutants of the library in build-mutate/ with
           SEED (1), with GCC and with clang (or the compilers named), in N build
           trees (one per two processors); run their family's tests where the
           objects differ from the unchanged code's; print a table per compiler
           and the surviving mutants; PATHs (string/CString.cpp, stream/) limit
           the sample to those files
Environment:
  BUILD_DIR          the GCC build folder (default: build; clang uses $BUILD_DIR-clang)
  QUORVEX_FAMILIES   "module;stream" builds a subset of the families (default: all)
One test program, or one test, in a build that exists:
  build/wine-run.sh build/bin/test_stream.exe --gtest_filter='StreamCopy.*'
EOF
}
top=$(pwd)
build=${BUILD_DIR:-build}
jobs=$(nproc 2>/dev/null || echo 2)
gcc_toolchain=$top/cmake/i686-w64-mingw32.cmake
clang_toolchain=$top/cmake/i686-w64-mingw32-clang.cmake

configure() {
    dir=$1 toolchain=$2
    shift 2
    if [ -n "${QUORVEX_FAMILIES:-}" ]; then
        families="-DQUORVEX_FAMILIES=$QUORVEX_FAMILIES"
    else
        families="-UQUORVEX_FAMILIES"   # back to every family
    fi
    cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release "$families" "$@" >/dev/null
}

# build_and_test DIR TOOLCHAIN PEER [ctest options]: PEER is a module built by the
# other compiler whose export table this one's must equal, or "".
build_and_test() {
    dir=$1 toolchain=$2 peer=$3
    shift 3
    echo "== $(basename "$toolchain" .cmake): build and test in $dir"
    configure "$dir" "$toolchain" -DQUORVEX_WERROR=ON -DQUORVEX_PEER_MODULE="$peer"
    cmake --build "$dir" -j "$jobs"
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" "$@"
}

command=${1:-}
[ $# -gt 0 ] && shift
case "$command" in
    demo)
        ./cmake/setup.sh
        configure "$build" "$gcc_toolchain"
        cmake --build "$build" --target demo
        "$build/wine-run.sh" "$build/bin/demo.exe"
        "$build/wine-run.sh" --stop
        ;;
    test)
        ./cmake/setup.sh
        build_and_test "$build" "$gcc_toolchain" "" "$@"
        echo "== API reference"
        cmake --build "$build" --target apidocs
        echo "== reproducible build"
        ./cmake/check_reproducible.sh "$build" "$gcc_toolchain"
        build_and_test "$build-clang" "$clang_toolchain" "$top/$build/bin/Quorvex.dll" "$@"
        ;;
    bench|bench-clang)
        ./cmake/setup.sh
        dir=$build toolchain=$gcc_toolchain
        if [ "$command" = bench-clang ]; then
            dir=$build-clang toolchain=$clang_toolchain
        fi
        configure "$dir" "$toolchain"
        cmake --build "$dir" --target bench_all
        rm -f "$dir/bin/bench-results.tsv"
        "$dir/wine-run.sh" --start
        for exe in "$dir"/bin/bench_*.exe; do
            (cd "$dir/bin" && ./../wine-run.sh "./$(basename "$exe")" "$@")
        done
        "$dir/wine-run.sh" --stop
        mkdir -p "$dir/bench"
        cp "$dir/bin/bench-results.tsv" "$dir/bench/results.tsv"
        python3 bench/chart.py "$dir/bench/results.tsv" "$dir/bench/results.svg"
        echo "wrote $dir/bench/results.tsv and $dir/bench/results.svg"
        echo "./build.sh bench-publish copies build/bench's into bench/ and their table into README.md"
        ;;
    bench-publish)
        if [ ! -f "$build/bench/results.tsv" ] || [ ! -f "$build/bench/results.svg" ]; then
            echo "no benchmark results in $build/bench: run ./build.sh bench first" >&2
            exit 1
        fi
        cp "$build/bench/results.tsv" "$build/bench/results.svg" bench/
        python3 bench/chart.py --table bench/results.tsv README.md
        echo "copied $build/bench/results.{tsv,svg} into bench/ and the table into README.md"
        ;;
    differences)
        python3 cmake/differences.py "$top" --write
        ;;
    docs)
        ./cmake/setup.sh
        configure "$build" "$gcc_toolchain"
        cmake --build "$build" --target apidocs
        echo "API reference: $build/apidocs/html/index.html"
        ;;
    coverage)
        ./cmake/setup.sh
        dir=$build-coverage
        configure "$dir" "$gcc_toolchain" -DCMAKE_PROJECT_INCLUDE="$top/cmake/QuorvexCoverage.cmake" \
            -DQUORVEX_BENCH=OFF
        cmake --build "$dir" -j "$jobs"
        find "$dir" -name '*.gcda' -delete
        # One program at a time: the counters of the module are merged into one file per source.
        # Left out: the hosts built from the package and the refused compiles, which run no
        # code of this build, and the checks of the export and import tables, which the
        # counters' own runtime changes.
        ctest --test-dir "$dir" --output-on-failure -E '^(package|subdirectory|refused_hosts|exports|harness)$' "$@"
        python3 cmake/coverage_report.py "$top" "$dir"
        ;;
    mutate)
        ./cmake/setup.sh
        python3 cmake/mutate.py "$top" "$build-mutate" "$@"
        ;;
    *)
        usage
        exit 2
        ;;
esac
