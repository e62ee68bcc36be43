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

# quorvex::format of the layer.
OBJECT = "quorvex::format takes no argument of class type"
NO_CONVERSION = "quorvex::format has no conversion for a long double"
MISSING = "the format has more conversions than arguments"
EXTRA = "the format has fewer conversions than arguments"
STAR = "a * width or precision takes an int argument"
BIG = "a width or precision above 2147483647"
C99 = "hh, j, z and t are not size prefixes of this runtime"
END = "the format ends inside a conversion"
PERCENT = "a percent sign is written %% alone"
UNKNOWN = "unknown conversion: this runtime takes d i o u x X c C s S e E f g G a A p"
N = "%n is refused"
INTEGER_SIZE = "integer conversions take the size prefixes h, l, ll, I, I32 and I64 alone"
CHARACTER_SIZE = "%c and %C take the size prefixes h, l and w alone"
TEXT_SIZE = "%s and %S take the size prefixes h, l and w alone"
FLOATING_SIZE = "floating-point conversions take the size prefixes l and L alone"
POINTER_SIZE = "%p takes no size prefix"
INTEGER = "%d, %i, %o, %u, %x and %X take an integer argument"
NEEDS_64 = "a 64-bit integer argument needs the size prefix ll or I64"
TAKES_64 = "%lld and %I64d (the size prefixes ll and I64) take a 64-bit integer argument"
CHARACTER = "%c and %C take a character, or an integer of 32 bits or fewer"
FLOATING = "%e, %f, %g and %a take a double or a float argument"
WIDE = "%s, %ls and %ws take a wide text (const wchar_t*) in this runtime"
NARROW = "%hs and %S take a narrow text (const char*)"
POINTER = "%p takes a pointer"
# A format that is not a constant, without runtime_format (the compiler's own words).
NOT_CONSTANT = "constant expression"

LAYER = [
    # Every format error stops the compile under C++20, each with its reason.
    (MISSING, 's, L"%d %d", i'),
    (MISSING, 's, L"%s"'),
    (MISSING + " (a * takes one)", 's, L"%*d"'),
    (MISSING + " (a * takes one)", 's, L"%d %-.*f", i'),
    (MISSING, 's, L"%*d", i'),
    (EXTRA, 's, L"%d", i, i'),
    (EXTRA, 's, L"no conversion", i'),
    (EXTRA, 's, L"%%", i'),
    (STAR, 's, L"%*d", d, i'),
    (STAR, 's, L"%.*s", ll, text'),
    (STAR, 's, L"%-*.*f", i, text, d'),
    (BIG, 's, L"%2147483648d", i'),
    (BIG, 's, L"%.99999999999f", d'),
    (C99, 's, L"%hhd", c'),
    (C99, 's, L"%zu", z'),
    (C99, 's, L"%jd", ll'),
    (C99, 's, L"%td", pd'),
    (END, 's, L"100%"'),
    (END, 's, L"%-08.3"'),
    (END, 's, L"%I64"'),
    (PERCENT, 's, L"%5%"'),
    (PERCENT, 's, L"%-%"'),
    (PERCENT, 's, L"%l%"'),
    (UNKNOWN, 's, L"%y", i'),
    (UNKNOWN, 's, L"%F", d'),
    (UNKNOWN, 's, L"%b", u'),
    (UNKNOWN, 's, L"%Z", p'),
    (UNKNOWN, 's, L"%1$d", i'),
    (UNKNOWN, 's, L"%5-d", i'),
    (UNKNOWN, 's, L"%I6d", i'),
    (UNKNOWN, 's, L"%*5d", i, i'),
    (UNKNOWN, 's, L"%5.3.2d", i'),
    (UNKNOWN, 's, L"%.*3f", i, d'),
    (UNKNOWN, 's, L"%hI64d", ll'),
    (N, 's, L"%n", ip'),
    (N, 's, L"%5hn", ip'),
    (INTEGER_SIZE, 's, L"%Ld", ll'),
    (INTEGER_SIZE, 's, L"%wx", u'),
    (CHARACTER_SIZE, 's, L"%llc", ll'),
    (CHARACTER_SIZE, 's, L"%I64C", ll'),
    (TEXT_SIZE, 's, L"%Ls", text'),
    (TEXT_SIZE, 's, L"%I32S", bytes'),
    (FLOATING_SIZE, 's, L"%hf", d'),
    (FLOATING_SIZE, 's, L"%llg", d'),
    (FLOATING_SIZE, 's, L"%I64e", d'),
    (POINTER_SIZE, 's, L"%lp", p'),
    (POINTER_SIZE, 's, L"%I64p", p'),
    (INTEGER, 's, L"%d", d'),
    (INTEGER, 's, L"%d", f'),
    (INTEGER, 's, L"%x", p'),
    (INTEGER, 's, L"%u", text'),
    (INTEGER, 's, L"%i", nullptr'),
    (NEEDS_64, 's, L"%d", ll'),
    (NEEDS_64, 's, L"%lx", ull'),
    (NEEDS_64, 's, L"%Iu", ull'),
    (NEEDS_64, 's, L"%I32d", size'),
    (TAKES_64, 's, L"%lld", i'),
    (TAKES_64, 's, L"%I64u", u'),
    (TAKES_64, 's, L"%I64d", d'),
    (TAKES_64, 's, L"%llx", colour'),
    (CHARACTER, 's, L"%c", d'),
    (CHARACTER, 's, L"%lc", ll'),
    (CHARACTER, 's, L"%C", text'),
    (FLOATING, 's, L"%f", i'),
    (FLOATING, 's, L"%e", ll'),
    (FLOATING, 's, L"%.3g", p'),
    (FLOATING, 's, L"%a", nullptr'),
    (WIDE, 's, L"%s", bytes'),
    (WIDE, 's, L"%ls", "narrow"'),
    (WIDE, 's, L"%ws", i'),
    (WIDE, 's, L"%s", nullptr'),
    (WIDE, 's, L"%s", p'),
    (NARROW, 's, L"%hs", text'),
    (NARROW, 's, L"%S", L"wide"'),
    (NARROW, 's, L"%hS", buffer'),
    (POINTER, 's, L"%p", i'),
    (POINTER, 's, L"%p", d'),
    # The argument at fault is the one its conversion meets, after those a * takes.
    (FLOATING, 's, L"%d %*.*s %f", i, i, i, text, i'),
    (WIDE, 's, L"%5.2f|%-8d|%08x|%I64d|%s", d, i, u, ll, bytes'),
]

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
    # The layer refuses an argument of class type, a long double and a pointer to member in every standard.
    *[(standard, OBJECT, statement) for standard in ("c++17", "c++20") for statement in (
        'quorvex::format(s, L"%s", wide);',
        'quorvex::format(s, L"%s", name);',
        'quorvex::format(s, L"%d %s", i, wideView);',
        'quorvex::format(s, L"%d", point);',
        'quorvex::format(s, quorvex::runtime_format(text), narrow);',
    )],
    *[(standard, NO_CONVERSION, statement) for standard in ("c++17", "c++20") for statement in (
        'quorvex::format(s, L"%Lf", ld);',
        'quorvex::format(s, L"%p", member);',
    )],
    # Under C++20 each format error stops the compile, also through a host's own function.
    *[("c++20", refusal, f"quorvex::format({call});") for refusal, call in LAYER],
    ("c++20", WIDE, 'Log(L"%d %s", i, bytes);'),
    ("c++20", NOT_CONSTANT, 'quorvex::format(s, text, i);'),
    # What the layer takes compiles cleanly; under C++17 a format is checked when it runs.
    *[(standard, None, statement) for standard in ("c++17", "c++20") for statement in (
        'quorvex::format(s, L"%d %i %o %u %x %X %c %C %s %S %e %E %f %g %G %a %A %p %%",'
        ' i, u, us, sh, ul, l, wc, c, text, bytes, d, f, d, d, f, d, d, p);',
        'quorvex::format(s, L"%-+ #0*.*d|%hd %ld %lld %I64u %I32x %Id %Iu", i, i, i, sh, l, ll, ull, u, pd, z);',
        'quorvex::format(s, L"%hs %hS %ls %lS %ws %wS %hc %lc %wc %hC %lC", bytes, ubytes, chars, buffer, text, text,'
        ' c, wc, wc, c, wc);',
        'quorvex::format(s, L"%lf %Lf %le %LG %la %.0e %#.3g %+.*f", d, d, d, f, d, d, d, 2, d);',
        'quorvex::format(s, L"%p %p %p %p %#p %-12p", nullptr, &Function, ip, text, p, bytes);',
        'quorvex::format(s, L"%2147483647d %.2147483647f %-2147483647.2147483647s", i, d, text);',
        'quorvex::format(s, L"%d %c %d %d %lld", b, c, colour, small, size);',
        'quorvex::format(s, L"no conversions").Format(L"%s", text);',
        'quorvex::format(s, nullptr);',
        'quorvex::format(s, quorvex::runtime_format(text), i, d);',
        'quorvex::format(s, quorvex::runtime_format(name));',
        'Log(L"%d %s", i, text);',
    )],
    ("c++17", None, 'quorvex::format(s, L"%d %s", d, bytes);'),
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
