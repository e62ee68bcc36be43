#!/bin/sh
# Follows the package's README.txt as a host developer would, with the unpacked
# archive alone: installs the build, packs the installed tree as the archive is
# packed and unpacks it, checks that the listings of README.txt and README.md
# match the archive, that the API reference opens from it and that its guide
# names only what the package holds, then builds
# examples/package with each toolchain file that the package holds
#   - with CMake, with a host's own compile and link flags, -flto and IPO, and
#     no standard libraries beyond winpthread (so that ole32 and uuid must come
#     from Quorvex::Quorvex), copying the DLLs that $<TARGET_RUNTIME_DLLS> names;
#   - on the command line, with the flags that pkg-config gives;
# and runs each under Wine.
#   check_package.sh SOURCE_DIR BUILD_DIR ARCHIVE_NAME [CRASH_GUARD]
# CRASH_GUARD (the tests' crash_guard.cmake, beside crash_guard.cpp) links into
# every host the guard that ends a program with a nonzero code on a fault.
set -eu
src=$1 build=$2 archive=$3 guard=${4:-}
work=$build/package-check
stage=$work/stage
rm -rf "$work"
mkdir -p "$work"
cmake --install "$build" --prefix "$stage" >/dev/null

python3 "$src/cmake/make_zip.py" "$stage" "$work/$archive"
python3 -m zipfile -e "$work/$archive" "$work/unpacked"
package=$work/unpacked/${archive%.zip}
# The package's major.minor, which the host asks find_package for (Quorvex-1.6.100-win32.zip: 1.6).
version=$(echo "$archive" | sed -n 's/^Quorvex-\([0-9]*\.[0-9]*\)\..*-win32\.zip$/\1/p')
[ -n "$version" ] || { echo "the archive's name $archive holds no version"; exit 1; }
[ -d "$package" ] || { echo "the archive has no top folder ${archive%.zip}"; exit 1; }

# The listings of README.txt (its Contents section) and of README.md (the block
# under "Using the library from a host program"): each listed path exists, and
# every file of the archive lies under a listed path.
status=0
check_listing() {
    readme=$1 listed=$2
    for path in $listed; do
        [ -e "$package/$path" ] || { echo "$readme lists $path, which the archive lacks"; status=1; }
    done
    for file in $(cd "$package" && find . -type f | sed 's|^\./||'); do
        covered=no
        for path in README.txt $listed; do
            case $file in "${path%/}" | "${path%/}"/*) covered=yes ;; esac
        done
        [ $covered = yes ] || { echo "$readme does not list $file"; status=1; }
    done
}
# The words of a listing that are paths (they hold a '/').
paths='function paths() { for (i = 1; i <= NF; i++) if ($i ~ /^[A-Za-z]+\//) { sub(/,$/, "", $i); print $i } }'
check_listing README.txt "$(awk "$paths"'
    /^Contents$/ { on = 1; next }  on && /^-+$/ { next }  on && /^$/ { exit }  on { paths() }' "$package/README.txt")"
check_listing README.md "$(awk "$paths"'
    /^## Using the library from a host program/ { part = 1 }
    part && /^```$/ { if (on) exit; on = 1; next }  part && on { paths() }' "$src/README.md")"
[ $status -eq 0 ] || exit 1
echo "README.txt and README.md list what the archive holds"

# The reference: its index and a class page exist, and what they link to in the package exists.
html=$package/share/doc/Quorvex/html
for page in index.html classCString.html; do
    [ -f "$html/$page" ] || { echo "the reference lacks $page"; exit 1; }
    for target in $(grep -o 'href="[^"]*"' "$html/$page" | sed 's/^href="//; s/"$//; s/#.*//' |
                    grep -v -e '^[a-z]*:' -e '^$' | sort -u); do
        [ -e "$html/$target" ] || { echo "$page links $target, which the reference lacks"; status=1; }
    done
done
grep -q 'href="classCString.html' "$html/index.html" || { echo "index.html does not link classCString.html"; status=1; }
[ $status -eq 0 ] || exit 1
echo "the reference opens: index.html and classCString.html and what they link to"
python3 "$src/cmake/check_packaged_guide.py" "$package"

gcc=/usr/lib/gcc/i686-w64-mingw32/12-posix
export PKG_CONFIG_PATH="$package/lib/pkgconfig"
flags=$(i686-w64-mingw32-pkg-config --cflags --libs quorvex)
plain=$(PKG_CONFIG_LIBDIR="$package/lib/pkgconfig" pkg-config --cflags --libs quorvex)
[ "$flags" = "$plain" ] || { echo "pkg-config gives '$plain', its cross wrapper '$flags'"; exit 1; }
echo "pkg-config --cflags --libs quorvex: $flags"

for toolchain in i686-w64-mingw32 i686-w64-mingw32-clang; do
    file=$package/share/Quorvex/$toolchain.cmake
    [ -f "$file" ] || { echo "the package lacks share/Quorvex/$toolchain.cmake"; exit 1; }
    linker_flags=-Wl,--stack,4194304
    [ $toolchain = i686-w64-mingw32-clang ] && linker_flags="-fuse-ld=lld $linker_flags"

    echo "== CMake, $toolchain.cmake, the host's own flags and IPO"
    host=$work/cmake-$toolchain
    cmake -S "$src/examples/package" -B "$host" -G Ninja -DCMAKE_BUILD_TYPE=Release \
          -DCMAKE_TOOLCHAIN_FILE="$file" -DCMAKE_PREFIX_PATH="$package" -DQUORVEX_WANTED_VERSION="$version" \
          "-DCMAKE_CXX_FLAGS=-Wall -O3 -flto" "-DCMAKE_EXE_LINKER_FLAGS=$linker_flags" \
          -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=ON -DCMAKE_CXX_STANDARD_LIBRARIES=-lwinpthread \
          ${guard:+"-DCMAKE_PROJECT_INCLUDE=$guard"} >/dev/null
    cmake --build "$host"
    for dll in "$package"/bin/*.dll; do
        [ -f "$host/$(basename "$dll")" ] || { echo "\$<TARGET_RUNTIME_DLLS> left out $(basename "$dll")"; exit 1; }
    done
    "$build/wine-run.sh" "$host/package_example.exe"

    echo "== pkg-config, $toolchain"
    host=$work/pkg-config-$toolchain
    mkdir -p "$host"
    # shellcheck disable=SC2086
    case $toolchain in
        i686-w64-mingw32)
            i686-w64-mingw32-g++-posix -std=c++17 -Wall -Wextra -Werror "$src/examples/package/main.cpp" \
                ${guard:+"${guard%.cmake}.cpp"} $flags -o "$host/app.exe" ;;
        i686-w64-mingw32-clang)
            clang++-14 --target=i686-w64-mingw32 -isystem $gcc/include/c++ -isystem $gcc/include/c++/i686-w64-mingw32 \
                -B$gcc -L$gcc -std=c++17 -Wall -Wextra -Werror "$src/examples/package/main.cpp" \
                ${guard:+"${guard%.cmake}.cpp"} $flags -lwinpthread -o "$host/app.exe" ;;
    esac
    cp "$package"/bin/*.dll "$host"
    "$build/wine-run.sh" "$host/app.exe"
done
