#!/bin/sh
# Compiles host files with each setting that the public headers refuse and
# expects the header's own #error text, read from quorvex_export.h (and, for
# the layer's standard, quorvex/config.hpp); without such a setting the same
# files compile cleanly. Paths must not contain spaces.
#   check_refused_hosts.sh INCLUDE_DIR HOSTS_DIR WORK_DIR CXX [CXXFLAGS...]
# HOSTS_DIR holds the host files library_first.cpp, standard_first.cpp,
# layer_first.cpp and packed_standard.cpp. The static_asserts of
# quorvex_commandset.h that catch a packed standard type are expected too.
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
libcxx=$(refusal 'defined(_LIBCPP_VERSION)')
noheaders=$(refusal '!__has_include(<cstddef>)')
# packed TYPE: the start of the static_assert text of quorvex_commandset.h for a packed TYPE.
packed() {
    text="$1 was laid out under a #pragma pack of the host"
    if ! grep -q -F "\"$text" "$include/quorvex_commandset.h"; then
        echo "quorvex_commandset.h has no static_assert that says '$text'" >&2
        return 1
    fi
    printf '%s\n' "$text"
}
packed_string=$(packed std::wstring)
packed_map=$(packed std::map)
packed_vector=$(packed std::vector)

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
# libc++'s headers found before libstdc++'s, and no C++ headers at all.
mkdir -p "$work/libcxx"
echo '#define _LIBCPP_VERSION 14000' >"$work/libcxx/cstddef"
check library_first.cpp "$libcxx" -isystem "$work/libcxx"
# A standard header included under the host's #pragma pack(1) before the library.
check packed_standard.cpp "" "-DQUORVEX_PACKED_HEADER=<cstdio>"
check packed_standard.cpp "$packed_string" "-DQUORVEX_PACKED_HEADER=<string>"
check packed_standard.cpp "$packed_map" "-DQUORVEX_PACKED_HEADER=<map>"
check packed_standard.cpp "$packed_vector" "-DQUORVEX_PACKED_HEADER=<vector>"
if "$cxx" --version | grep -q clang; then
    # clang without the flags that name GCC's C++ headers (no toolchain file), and
    # with libc++ asked for, which this machine's clang has no headers of for the target.
    target=$(printf '%s\n' $cxxflags | grep -e '^--target=' || true)
    cxxflags=""
    check library_first.cpp "$noheaders" $target
    check library_first.cpp "$noheaders" $target -stdlib=libc++
    # clang itself in its MSVC mode, which defines _MSC_VER as clang-cl does.
    check library_first.cpp "$msvc" --target=i686-pc-windows-msvc
else
    check library_first.cpp "$noheaders" -nostdinc++
fi
echo "$failures failures"
[ $failures -eq 0 ]
