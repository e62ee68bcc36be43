#!/bin/sh
# Follows the package's README.txt as a host developer would, with nothing of
# the source tree: installs the build, packs the installed tree as the archive
# is packed and unpacks it, checks that the listings of README.txt and README.md
# match the archive, then builds examples/package
#   - with CMake against the installed tree, configured with the toolchain file
#     that the package installs (and no standard libraries beyond winpthread,
#     so that ole32 and uuid must come from Quorvex::Quorvex), and
#   - on the command line against the unpacked archive, with the flags that
#     pkg-config gives,
# and runs both under Wine.
#   check_package.sh SOURCE_DIR BUILD_DIR TOOLCHAIN_FILE ARCHIVE_NAME [CRASH_GUARD]
# CRASH_GUARD (the tests' crash_guard.cmake, beside crash_guard.cpp) links into
# both hosts the guard that ends a program with a nonzero code on a fault.
set -eu
src=$1 build=$2 toolchain=$(basename "$3") archive=$4 guard=${5:-}
work=$build/package-check
stage=$work/stage
rm -rf "$work"
mkdir -p "$work"
cmake --install "$build" --prefix "$stage" >/dev/null

python3 "$src/cmake/make_zip.py" "$stage" "$work/$archive"
python3 -m zipfile -e "$work/$archive" "$work/unpacked"
package=$work/unpacked/${archive%.zip}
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

echo "== CMake, toolchain file share/Quorvex/$toolchain"
[ -f "$stage/share/Quorvex/$toolchain" ] || { echo "the package lacks share/Quorvex/$toolchain"; exit 1; }
cmake -S "$src/examples/package" -B "$work/cmake-host" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$stage/share/Quorvex/$toolchain" -DCMAKE_PREFIX_PATH="$stage" \
      -DCMAKE_CXX_STANDARD_LIBRARIES=-lwinpthread ${guard:+"-DCMAKE_PROJECT_INCLUDE=$guard"} >/dev/null
cmake --build "$work/cmake-host"
"$build/wine-run.sh" "$work/cmake-host/package_example.exe"

echo "== pkg-config, unpacked archive"
export PKG_CONFIG_PATH="$package/lib/pkgconfig"
flags=$(i686-w64-mingw32-pkg-config --cflags --libs quorvex)
plain=$(PKG_CONFIG_LIBDIR="$package/lib/pkgconfig" pkg-config --cflags --libs quorvex)
[ "$flags" = "$plain" ] || { echo "pkg-config gives '$plain', its cross wrapper '$flags'"; exit 1; }
echo "pkg-config --cflags --libs quorvex: $flags"
host=$work/pkg-config-host
mkdir -p "$host"
gcc=/usr/lib/gcc/i686-w64-mingw32/12-posix
# shellcheck disable=SC2086
case $toolchain in
    i686-w64-mingw32.cmake)
        i686-w64-mingw32-g++-posix -std=c++17 -Wall -Wextra -Werror "$src/examples/package/main.cpp" \
            ${guard:+"${guard%.cmake}.cpp"} $flags -o "$host/app.exe" ;;
    i686-w64-mingw32-clang.cmake)
        clang++-14 --target=i686-w64-mingw32 -isystem $gcc/include/c++ -isystem $gcc/include/c++/i686-w64-mingw32 \
            -B$gcc -L$gcc -std=c++17 -Wall -Wextra -Werror "$src/examples/package/main.cpp" \
            ${guard:+"${guard%.cmake}.cpp"} $flags -lwinpthread -o "$host/app.exe" ;;
    *)
        echo "no command line known for $toolchain"; exit 1 ;;
esac
cp "$package"/bin/*.dll "$host"
"$build/wine-run.sh" "$host/app.exe"
