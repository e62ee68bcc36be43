#!/usr/bin/env python3
"""Compiles each case of the table below as a host file of its own and checks
the compiler's verdict: a refused call stops the compile with the text of its
refusal; a call that is taken compiles without a word.

usage: format_cases.py INCLUDE_DIR WORK_DIR CXX [CXXFLAGS...]

A case is (standard, refusal, statement). The statement is the body of a
function in a host file that includes hosts/format_case.h, whose values it
uses; refusal is a text of the compiler's output, or None for a clean compile.
"""
import concurrent.futures
import os
import shutil
import subprocess
import sys

# CString::Format of the fixed header.
CLASS = "CString::Format takes numbers, characters, pointers and texts, not objects of class type"

CASES = [
    # Every argument of class type is refused, whatever the standard.
    ("c++11", CLASS, 's.Format(L"title=%s", name);'),
    ("c++11", CLASS, 's.Format(L"title=%s", derived);'),
    ("c++11", CLASS, 's.Format(L"%d %s", 1, wide);'),
    ("c++11", CLASS, 's.Format(L"%hs", narrow);'),
    ("c++11", CLASS, 's.Format(L"%d", point);'),
    ("c++11", CLASS, 's.Format(L"%d", bits);'),
    ("c++11", CLASS, 's.Format(L"%s", std::wstring(L"temporary"));'),
    ("c++11", CLASS, 's.Format(L"%p", [] {});'),
    ("c++17", CLASS, 's.Format(L"%s", wideView);'),
    ("c++17", CLASS, 's.Format(L"%hs %d", narrowView, 1);'),
    ("c++20", CLASS, 's.Format(L"%s", wide);'),
    # Numbers, characters, pointers, enumerations and texts go through.
    ("c++11", None, 's.Format(L"title=%s", (const wchar_t*)name);'),
    ("c++11", None, 's.Format(L"title=%s", static_cast<const wchar_t*>(derived));'),
    ("c++11", None, 's.Format(L"%s %hs", wide.c_str(), narrow.c_str());'),
    ("c++11", None, 's.Format(L"%d %u %c %s %f %p %s", 1, 2u, L\'x\', chars, 1.5f, nullptr, L"literal");'),
    ("c++11", None, 's.Format(L"%d %d %I64d %d %lld %p %p %p", b, c, ll, colour, size, p, &Function, ip);'),
    ("c++11", None, 's.Format(L"no arguments");'),
    ("c++11", None, 's.Format(name, 7);'),
    ("c++17", None, 's.Format(L"%.*s", static_cast<int>(wideView.size()), wideView.data());'),
]


def run(case, index, include, hosts, work, cxx, flags):
    """Compiles one case; returns a line of verdict and whether it held."""
    standard, refusal, statement = case
    source = os.path.join(work, f"case{index}.cpp")
    with open(source, "w", encoding="utf-8") as out:
        out.write('#include "format_case.h"\n\nvoid Case()\n{\n    ' + statement + "\n}\n")
    command = [cxx, *flags, f"-std={standard}", "-fsyntax-only", "-Wall", "-Wextra",
               f"-I{include}", f"-I{hosts}", source]
    result = subprocess.run(command, capture_output=True, text=True)
    output = result.stdout + result.stderr
    label = f"{standard} {statement}"
    if refusal is None:
        if result.returncode == 0 and not output:
            return f"compiles: {label}", True
        return f"FAILED: {label}\n  should compile cleanly:\n{output}", False
    if result.returncode != 0 and refusal in output:
        return f"refused: {label}", True
    return f"FAILED: {label}\n  should stop with: {refusal}\n{output}", False


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    include, work, cxx, *flags = sys.argv[1:]
    hosts = os.path.join(os.path.dirname(os.path.abspath(__file__)), "hosts")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        verdicts = list(pool.map(lambda item: run(item[1], item[0], include, hosts, work, cxx, flags),
                                 enumerate(CASES)))
    failures = 0
    for line, held in verdicts:
        print(line)
        failures += not held
    print(f"{len(CASES)} cases, {failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
