#!/usr/bin/env python3
"""Compares the module's export table, demangled, with the checked-in export lists.

usage: check_exports.py [--typeinfo-optional] OBJDUMP DLL LIST...

--typeinfo-optional: listed type-information objects may be missing (clang
before version 15 does not export them for dllexport classes on this target).
"""
import re
import subprocess
import sys


def main():
    args = sys.argv[1:]
    typeinfo_optional = bool(args) and args[0] == "--typeinfo-optional"
    if typeinfo_optional:
        args = args[1:]
    objdump, dll, lists = args[0], args[1], args[2:]
    dump = subprocess.run([objdump, "-p", dll], check=True, capture_output=True, text=True).stdout
    table = dump.split("[Ordinal/Name Pointer] Table", 1)
    if len(table) < 2:
        sys.exit(f"no named exports in {dll}")
    mangled = []
    for line in table[1].splitlines()[1:]:
        match = re.match(r"\s*\[\s*\d+\]\s+(\S+)\s*$", line)
        if not match:
            break
        mangled.append(match.group(1))
    demangled = subprocess.run(["c++filt"], input="\n".join(mangled) + "\n", check=True,
                               capture_output=True, text=True).stdout.splitlines()
    # Constructors and destructors come in several variants with one demangled name.
    actual = sorted(set(demangled))

    expected = []
    for path in lists:
        with open(path, encoding="utf-8") as f:
            expected += [l.rstrip("\n") for l in f if l.strip() and not l.startswith("#")]
    expected_set = set(expected)
    if len(expected_set) != len(expected):
        sys.exit("an export list names a symbol twice")

    missing = sorted(expected_set - set(actual))
    if typeinfo_optional:
        missing = [name for name in missing if not name.startswith("typeinfo ")]
    unexpected = sorted(set(actual) - expected_set)
    for name in missing:
        print("missing export:    " + name)
    for name in unexpected:
        print("unexpected export: " + name)
    if missing or unexpected:
        sys.exit(1)
    print(f"{len(actual)} exports match the export lists")


if __name__ == "__main__":
    main()
