#!/bin/sh
# Compiles host files with each setting that the public headers refuse and
# expects the header's own #error text, read from quorvex_export.h (and, for
# the layer's standard, quorvex/config.hpp); without such a setting the same
# files compile cleanly. Paths must not contain spaces.
#   check_refused_hosts.sh INCLUDE_DIR HOSTS_DIR WORK_DIR CXX [CXXFLAGS...]
# HOSTS_DIR holds the host files library_first.cpp, standard_first.cpp and
# layer_first.cpp.
set -eu
include=$1 hosts=$2 work=$3 cxx=$4
shift 4
cxxflags="$*"
rm -rf "$work"
mkdir -p "$work/other-runtime"
# Another C++ runtime's headers, found before libstdc++'s: a <cstddef> of its own.
: >"$work/other-runtime/cstddef"

# refusal CONDITION [HEADER]: the text of the #error that follows the line
# "#if CONDITION" in HEADER (quorvex_export.h unless told).
refusal() {
    header=${2:-quorvex_export.h}
    text=$(awk -v line="#if $1" '
        found { if (sub(/^#error "/, "")) { sub(/"$/, ""); print } exit }
        $0 == line { found = 1 }' "$include/$header")
    if [ -z "$text" ]; then
        echo "$header has no #error after '#if $1'" >&2
        return 1
    fi
    printf '%s\n' "$text"
}
msvc=$(refusal 'defined(_MSC_VER)')
cxx11=$(refusal '__cplusplus < 201103L')
exceptions=$(refusal '!defined(__cpp_exceptions)')
debug=$(refusal 'defined(_GLIBCXX_DEBUG)')
runtime=$(refusal '!defined(__GLIBCXX__)')
abi=$(refusal 'defined(_GLIBCXX_USE_CXX11_ABI) && _GLIBCXX_USE_CXX11_ABI == 0')
cxx17=$(refusal '__cplusplus < 201703L' quorvex/config.hpp)

failures=0
# check FILE EXPECTED [FLAGS...]: EXPECTED is the #error text, or empty for a clean compile.
# The case's flags come first (after the default standard, which a case may
# override), so that an include folder among them is searched first.
check() {
    file=$1 expected=$2
    shift 2
    flags="$*"
    status=0
    # shellcheck disable=SC2086
    "$cxx" -std=c++17 "$@" $cxxflags -fsyntax-only -Wall -Wextra -I"$include" "$hosts/$file" >"$work/out.txt" 2>&1 || status=$?
    if [ -z "$expected" ]; then
        if [ $status -ne 0 ] || [ -s "$work/out.txt" ]; then
            echo "FAILED: $file ($flags) should compile cleanly:"
            cat "$work/out.txt"
            failures=$((failures + 1))
        else
            echo "compiles: $file ($flags)"
        fi
    elif [ $status -eq 0 ] || ! grep -q -F "$expected" "$work/out.txt"; then
        echo "FAILED: $file ($flags) should stop with: $expected"
        cat "$work/out.txt"
        failures=$((failures + 1))
    else
        echo "refused: $file ($flags)"
    fi
}

for file in library_first.cpp standard_first.cpp layer_first.cpp; do
    check $file ""
    check $file "" -D_GLIBCXX_ASSERTIONS -D_GLIBCXX_USE_CXX11_ABI=1
    check $file "$debug" -D_GLIBCXX_DEBUG
    check $file "$abi" -D_GLIBCXX_USE_CXX11_ABI=0
    check $file "$exceptions" -fno-exceptions
done
check library_first.cpp "" -std=c++11
check library_first.cpp "$cxx11" -std=c++98
check library_first.cpp "$cxx11" -std=c++03
# The layer needs C++17 (the default above) and offers more under C++20.
check layer_first.cpp "" -std=c++20
check layer_first.cpp "$cxx17" -std=c++14
check layer_first.cpp "$cxx17" -std=c++11
check library_first.cpp "$msvc" -D_MSC_VER=1930
check library_first.cpp "$runtime" -isystem "$work/other-runtime"
# clang itself in its MSVC mode, which defines _MSC_VER as clang-cl does.
if "$cxx" --version | grep -q clang; then
    cxxflags=""
    check library_first.cpp "$msvc" --target=i686-pc-windows-msvc
fi
echo "$failures failures"
[ $failures -eq 0 ]
