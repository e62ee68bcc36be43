#!/bin/sh
# Compiles the host that passes a CString itself to Format and expects the
# header's own message, read from quorvex_string.h; the host that passes the
# text compiles cleanly. Paths must not contain spaces.
#   check_format_argument.sh INCLUDE_DIR HOSTS_DIR WORK_DIR CXX [CXXFLAGS...]
set -eu
include=$1 hosts=$2 work=$3 cxx=$4
shift 4
rm -rf "$work"
mkdir -p "$work"
message=$(sed -n 's/^ *"\(CString::Format [^"]*\)");$/\1/p' "$include/quorvex_string.h")
if [ -z "$message" ]; then
    echo "quorvex_string.h states no message for a CString given to Format" >&2
    exit 1
fi
failures=0
for host in format_cstring format_text; do
    status=0
    "$cxx" -std=c++17 "$@" -fsyntax-only -Wall -Wextra -I"$include" "$hosts/$host.cpp" >"$work/$host.txt" 2>&1 || status=$?
    if [ "$host" = format_text ]; then
        if [ $status -ne 0 ] || [ -s "$work/$host.txt" ]; then
            echo "FAILED: $host.cpp should compile cleanly:"
            cat "$work/$host.txt"
            failures=$((failures + 1))
        else
            echo "compiles: $host.cpp"
        fi
    elif [ $status -eq 0 ] || ! grep -q -F "$message" "$work/$host.txt"; then
        echo "FAILED: $host.cpp should stop with: $message"
        cat "$work/$host.txt"
        failures=$((failures + 1))
    else
        echo "refused: $host.cpp"
    fi
done
[ $failures -eq 0 ] && echo "all format-argument checks passed"
exit $failures
