#!/usr/bin/env python3
"""Coverage of the library's sources and headers after a run of a --coverage build.

    coverage_report.py SOURCE_DIR BUILD_DIR

Runs gcovr over the counters that the test programs wrote under Wine: those of
the module for the library's own code (HTML in BUILD_DIR/coverage/index.html),
and those of the family test programs for the header-only layer, include/quorvex/
and quorvex.hpp, which only hosts compile (BUILD_DIR/coverage/layer/index.html).
It prints, per file, the lines and the branches taken, then each line not run and each line with a branch not taken
both ways. The exception edges of calls (gcov counts one per call that may
throw) and branches the compiler proved unreachable are left out; a branch
that no input can reach carries a GCOVR_EXCL marker with its reason in place,
or, in a public header (which ships to every host), an entry of
BRANCH_EXCLUSIONS below.
"""
import json
import os
import re
import subprocess
import sys

from quorvex_families import code_folders, layer_families


# Branches of the public headers that no input can take: the file, the text of
# its one line they are on (trimmed), and why.
BRANCH_EXCLUSIONS = [
    ("include/quorvex_stream.h", "return s.SetSize(size);",
     "SetSize's exception edge, caught, unflagged in other files' unused copies of SetSizeThrough"),
    ("include/quorvex_stream.h", "return s.Write(pv, cb, nullptr);",
     "Write's exception edge, caught, unflagged in other files' unused copies of WriteThrough"),
    ("include/quorvex_stream.h", "return s.Read(pv, cb, nullptr);",
     "Read's exception edge, caught, unflagged in other files' unused copies of ReadThrough"),
]


def branch_exclusion_options(top, folders):
    """gcovr's option that leaves out the branches of the lines of BRANCH_EXCLUSIONS
    (none when it is empty); stops when an entry's text is not on exactly one line
    of the library's code, its own file's."""
    lines = {}
    for folder in folders:
        for root, _, names in os.walk(os.path.join(top, folder)):
            for name in names:
                path = os.path.join(root, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    lines[os.path.relpath(path, top).replace(os.sep, "/")] = [l.strip() for l in f]
    for path, text, _ in BRANCH_EXCLUSIONS:
        places = [p for p, content in lines.items() for l in content if l == text]
        if places != [path]:
            sys.exit("coverage exclusion %r: expected on one line of %s, found in %s" % (text, path, places))
    if not BRANCH_EXCLUSIONS:
        return []
    return ["--exclude-branches-by-pattern",
            r"^\s*(%s)\s*$" % "|".join(re.escape(text) for _, text, _ in BRANCH_EXCLUSIONS)]


def gcovr(top, build, out, filters, excludes, objects, exclusions):
    """Runs gcovr over the counters of the objects under the folders objects, for
    the files that match a regex of filters and none of excludes; gives the
    summary's and the full report's paths (JSON), with HTML beside them in out."""
    os.makedirs(out, exist_ok=True)
    summary, full = os.path.join(out, "summary.json"), os.path.join(out, "coverage.json")
    subprocess.run(["gcovr", "--gcov-executable", "i686-w64-mingw32-gcov", "--root", top,
                    "--object-directory", build,
                    *[o for f in filters for o in ("--filter", f)],
                    *[o for e in excludes for o in ("--exclude", e)],
                    "--exclude-throw-branches", "--exclude-unreachable-branches", *exclusions,
                    "--json-summary", summary, "--json", full,
                    "--html-details", os.path.join(out, "index.html"), "-j", str(os.cpu_count() or 2),
                    # Only these objects have counters; the search stays out of the rest
                    # of the tree (the Wine prefix links to the whole file system).
                    *objects],
                   check=True)
    return summary, full


def main():
    top, build = (os.path.abspath(p) for p in sys.argv[1:3])
    out = os.path.join(build, "coverage")
    exclusions = branch_exclusion_options(top, code_folders(top))
    # The layer's headers, which the module does not compile: their counts are the
    # family test programs'.
    layer = [re.escape(os.path.join(top, "include", "quorvex")) + "/", re.escape(os.path.join(top, "include", "quorvex.hpp"))]
    reports = [gcovr(top, build, out, [os.path.join(top, "(%s)/" % "|".join(code_folders(top)))], layer,
                     [os.path.join(build, "CMakeFiles", "Quorvex.dir")], exclusions),
               gcovr(top, build, os.path.join(out, "layer"), layer, [],
                     [os.path.join(build, "tests", family, "CMakeFiles", "test_%s.dir" % family)
                      for family in layer_families(top)], exclusions)]

    def ratio(done, total):
        return "%5.1f%%" % (100.0 * done / total) if total else "    -"
    print("%-32s %13s %7s %13s %7s" % ("file", "lines", "", "branches", ""))
    gaps = []
    for (summary, full), total in zip(reports, ("TOTAL of the module", "TOTAL of the layer")):
        with open(summary) as f:
            totals = json.load(f)
        rows = sorted(totals["files"], key=lambda r: r["filename"]) + [dict(totals, filename=total)]
        for r in rows:
            print("%-32s %6d/%6d %7s %6d/%6d %7s" % (
                r["filename"], r["line_covered"], r["line_total"], ratio(r["line_covered"], r["line_total"]),
                r["branch_covered"], r["branch_total"], ratio(r["branch_covered"], r["branch_total"])))
        with open(full) as f:
            files = json.load(f)["files"]
        for entry in sorted(files, key=lambda e: e["file"]):
            for line in entry["lines"]:
                if line["gcovr/noncode"] or line["gcovr/excluded"]:
                    continue
                if line["count"] == 0:
                    gaps.append("%s:%d  not run" % (entry["file"], line["line_number"]))
                else:
                    missed = sum(1 for b in line["branches"] if b["count"] == 0)
                    if missed:
                        gaps.append("%s:%d  %d of %d branches not taken" % (
                            entry["file"], line["line_number"], missed, len(line["branches"])))
    print("\n%d lines with code not run or a branch not taken%s" % (len(gaps), ":" if gaps else ""))
    for gap in gaps:
        print("  " + gap)
    print("\nHTML reports: %s, %s" % (os.path.join(out, "index.html"), os.path.join(out, "layer", "index.html")))


if __name__ == "__main__":
    main()
