#!/usr/bin/env python3
"""Compares the module's export table, demangled, with the checked-in export lists.

usage: check_exports.py [--same-as OTHER_DLL] OBJDUMP DLL LIST...

--same-as: the decorated names that DLL exports must also equal, one for one,
those of OTHER_DLL, the module built by the other compiler, so that a host
linked against either import library runs with either module.
"""
import re
import subprocess
import sys


def exported_names(objdump, dll):
    """The decorated names in the export table of `dll`, in table order."""
    dump = subprocess.run([objdump, "-p", dll], check=True, capture_output=True, text=True).stdout
    table = dump.split("[Ordinal/Name Pointer] Table", 1)
    if len(table) < 2:
        sys.exit(f"no named exports in {dll}")
    names = []
    for line in table[1].splitlines()[1:]:
        match = re.match(r"\s*\[\s*\d+\]\s+(\S+)\s*$", line)
        if not match:
            break
        names.append(match.group(1))
    return names


def report(differences):
    """Prints each (label, name) pair; false when there are none."""
    for label, name in differences:
        print(f"{label:<19}{name}")
    return bool(differences)


def main():
    args = sys.argv[1:]
    peer = None
    if len(args) >= 2 and args[0] == "--same-as":
        peer, args = args[1], args[2:]
    objdump, dll, lists = args[0], args[1], args[2:]
    mangled = exported_names(objdump, dll)
    demangled = subprocess.run(["c++filt"], input="\n".join(mangled) + "\n", check=True,
                               capture_output=True, text=True).stdout.splitlines()
    # Constructors and destructors come in several variants with one demangled name.
    actual = set(demangled)

    expected = []
    for path in lists:
        with open(path, encoding="utf-8") as f:
            expected += [l.rstrip("\n") for l in f if l.strip() and not l.startswith("#")]
    expected_set = set(expected)
    if len(expected_set) != len(expected):
        sys.exit("an export list names a symbol twice")

    failed = report([("missing export:", n) for n in sorted(expected_set - actual)] +
                    [("unexpected export:", n) for n in sorted(actual - expected_set)])
    if peer:
        other = set(exported_names(objdump, peer))
        mine = set(mangled)
        failed |= report([("only in this one:", n) for n in sorted(mine - other)] +
                         [("only in " + peer + ": ", n) for n in sorted(other - mine)])
    if failed:
        sys.exit(1)
    print(f"{len(actual)} exports match the export lists" +
          (f"; the {len(mangled)} decorated names equal those of {peer}" if peer else ""))


if __name__ == "__main__":
    main()
