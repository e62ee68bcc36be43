#!/bin/sh
# Compiles host files with each setting that the public headers refuse and
# expects the header's own #error text; without such a setting the same files
# compile cleanly. Paths must not contain spaces.
#   check_refused_hosts.sh INCLUDE_DIR WORK_DIR CXX [CXXFLAGS...]
set -eu
include=$1 work=$2 cxx=$3
shift 3
cxxflags="$*"
rm -rf "$work"
mkdir -p "$work/other-runtime"
# A host that includes the library first, and one that includes a standard header first.
printf '#include "quorvex.h"\nint main() { return fnQuorvex() == 42 ? 0 : 1; }\n' >"$work/library_first.cpp"
printf '#include <string>\n#include "quorvex.h"\nint main() { return std::wstring(L"x").size() == 1 ? 0 : 1; }\n' \
    >"$work/standard_first.cpp"
# Another C++ runtime's headers, found before libstdc++'s: a <cstddef> of its own.
: >"$work/other-runtime/cstddef"

msvc='Quorvex.dll is built with mingw-w64 against libstdc++; a compiler that defines _MSC_VER (MSVC, clang-cl) has another C++ ABI and runtime: build the host with i686-w64-mingw32-g++ or clang --target=i686-w64-mingw32'
debug='_GLIBCXX_DEBUG changes the layout of the std::vector that Quorvex.dll passes to the host: build the host without _GLIBCXX_DEBUG (_GLIBCXX_ASSERTIONS keeps the layout)'
runtime='Quorvex.dll passes std::wstring and std::vector of libstdc++ to the host: build the host against the libstdc++ of mingw-w64 GCC, not another C++ runtime'
abi='_GLIBCXX_USE_CXX11_ABI=0 selects the old std::wstring, which Quorvex.dll does not use: build the host without _GLIBCXX_USE_CXX11_ABI=0'

failures=0
# check FILE EXPECTED [FLAGS...]: EXPECTED is the #error text, or empty for a clean compile.
# The case's flags come first, so that an include folder among them is searched first.
check() {
    file=$1 expected=$2
    shift 2
    flags="$*"
    status=0
    # shellcheck disable=SC2086
    "$cxx" "$@" $cxxflags -fsyntax-only -std=c++17 -Wall -Wextra -I"$include" "$work/$file" >"$work/out.txt" 2>&1 || status=$?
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

for file in library_first.cpp standard_first.cpp; do
    check $file ""
    check $file "" -D_GLIBCXX_ASSERTIONS -D_GLIBCXX_USE_CXX11_ABI=1
    check $file "$debug" -D_GLIBCXX_DEBUG
    check $file "$abi" -D_GLIBCXX_USE_CXX11_ABI=0
done
check library_first.cpp "$msvc" -D_MSC_VER=1930
check library_first.cpp "$runtime" -isystem "$work/other-runtime"
# clang itself in its MSVC mode, which defines _MSC_VER as clang-cl does.
if "$cxx" --version | grep -q clang; then
    cxxflags=""
    check library_first.cpp "$msvc" --target=i686-pc-windows-msvc
fi
echo "$failures failures"
[ $failures -eq 0 ]
