#!/usr/bin/env python3
"""Coverage of the library's sources and headers after a run of a --coverage build.

    coverage_report.py SOURCE_DIR BUILD_DIR

Runs gcovr over the counters that the test programs wrote under Wine: those of
the module for the library's own code (HTML in BUILD_DIR/coverage/index.html),
and those of the family test programs for the header-only layer, include/quorvex/
and quorvex.hpp, which only hosts compile (read from gcov's own listings, so that
a template's branches count once for its source, not once per instantiation).
It prints, per file, the lines and the branches taken, then each line not run and each line with a branch not taken
both ways. The exception edges of calls (gcov counts one per call that may
throw) and branches the compiler proved unreachable are left out; a branch
that no input can reach carries a GCOVR_EXCL marker with its reason in place,
or, in a public header (which ships to every host), an entry of
BRANCH_EXCLUSIONS below (a line that no program runs, of LINE_EXCLUSIONS).
"""
import concurrent.futures
import json
import os
import re
import subprocess
import sys
import tempfile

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
    ("include/quorvex/stream.hpp", "return com_ptr<CStream>(new CStream(initial_size, grow_by));",
     "the delete of a construction that throws: CStream's constructor throws nothing"),
    ("include/quorvex/stream.hpp", "return com_ptr<CStreamX>(new CStreamX);",
     "the delete of a construction that throws: CStreamX's constructor throws nothing"),
    ("include/quorvex/string.hpp", "if (loud)",
     "loud only while a literal format is checked as the call compiles, where a refusal stops the compile"),
]

# Lines of the public headers that no program runs, and why (their branches go with them).
LINE_EXCLUSIONS = [
    ("include/quorvex/string.hpp", "inline void format_refused(const char*) noexcept {}",
     "called only while a literal format is checked as the call compiles: the call is the stop"),
    ("include/quorvex/string.hpp", "format_refused(reason);",
     "reached only while a literal format is checked as the call compiles: the call is the stop"),
]


def branch_exclusion_options(top, folders):
    """gcovr's options that leave out the branches of the lines of BRANCH_EXCLUSIONS
    and the lines of LINE_EXCLUSIONS; stops when an entry's text is not on exactly
    one line of the library's code, its own file's."""
    lines = {}
    for folder in folders:
        for root, _, names in os.walk(os.path.join(top, folder)):
            for name in names:
                path = os.path.join(root, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    lines[os.path.relpath(path, top).replace(os.sep, "/")] = [l.strip() for l in f]
    for path, text, _ in BRANCH_EXCLUSIONS + LINE_EXCLUSIONS:
        places = [p for p, content in lines.items() for l in content if l == text]
        if places != [path]:
            sys.exit("coverage exclusion %r: expected on one line of %s, found in %s" % (text, path, places))
    options = []
    for option, entries in (("--exclude-branches-by-pattern", BRANCH_EXCLUSIONS),
                            ("--exclude-lines-by-pattern", LINE_EXCLUSIONS)):
        if entries:
            options += [option, r"^\s*(%s)\s*$" % "|".join(re.escape(text) for _, text, _ in entries)]
    return options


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


GCOV_LINE = re.compile(r"^\s*([^:]+):\s*(\d+):(.*)$")
GCOV_ARC = re.compile(r"^(branch|call)\s+\d+\s+(?:taken (\d+)|returned \d+|never executed)(.*)$")
NO_CODE = re.compile(r"^[\s{}]*(else)?[\s{}]*$")
CONDITION = re.compile(r"&&|\|\||\?|\b(?:if|while|for)\b")


def fold(arcs, text):
    """One copy of a line's branches, as [count, exception edge] pairs: gcov lists
    the branches of every copy of an inline function's line (one per caller it is
    inlined into) one after the other. The copies are the shortest run of arcs
    (branches and calls) that repeats over the whole list and holds two branches
    for each condition of the line's text; each branch's count is the sum of its
    copies', and it is an exception edge where gcov marks one so (the list
    unchanged when no such run divides it)."""
    n = len(arcs)
    need = 2 * len(CONDITION.findall(text))
    for size in range(1, n + 1):
        if n % size or any(arcs[i][0] != arcs[i % size][0] for i in range(n)):
            continue
        if sum(1 for arc in arcs[:size] if arc[0] == "branch") >= need:
            break
    taken = [[0, False] for arc in arcs[:size] if arc[0] == "branch"]
    for start in range(0, n, size):
        for k, (_, count, throw) in enumerate(a for a in arcs[start:start + size] if a[0] == "branch"):
            taken[k][0] += count
            taken[k][1] |= throw
    return taken


def merge(into, taken):
    """Adds the [count, exception edge] pairs of taken to those of into, place by place."""
    into += [[0, False] for _ in range(len(taken) - len(into))]
    for k, (count, throw) in enumerate(taken):
        into[k][0] += count
        into[k][1] |= throw


def read_gcov(path, text, counts, branches, ran):
    """Adds one gcov text file's counts to counts {line: count} and its branches
    to branches {(line, instance): [[count, exception edge], ...]}: a template's
    line per instantiation (gcov lists each apart after the template's merged
    lines), any other line as the merged listing has it; each folded to one copy
    of the line's code. ran gets the keys whose code ran: gcov marks no
    exception edge in code that never ran, so the shapes of the copies that ran
    tell which ones are."""
    with open(path, errors="replace") as f:
        rows = f.read().split("\n")
    merged, instances, section, line = {}, {}, None, 0
    for i, row in enumerate(rows):
        if row == "------------------":
            following = rows[i + 1] if i + 1 < len(rows) else ""
            section = following[:-1] if re.match(r"^\S+:$", following) else None
            continue
        m = GCOV_LINE.match(row)
        if m:
            line = int(m.group(2))
            if section is None and line and m.group(1).strip() != "-":
                count = m.group(1).strip().rstrip("*")
                counts[line] = counts.get(line, 0) + (0 if count in ("#####", "=====") else int(count))
            continue
        m = GCOV_ARC.match(row)
        if m:
            (merged if section is None else instances).setdefault((line, section), []).append(
                (m.group(1), int(m.group(2) or 0), "(throw)" in m.group(3), "never executed" not in row))
    templated = {line for line, _ in instances}
    for key, arcs in list(instances.items()) + [(k, v) for k, v in merged.items() if k[0] not in templated]:
        if any(arc[3] for arc in arcs):
            ran.add(key)
        taken = fold([arc[:3] for arc in arcs], text[key[0] - 1])
        if taken:
            merge(branches.setdefault(key, []), taken)


def layer_coverage(top, objects):
    """{header of the layer: (counts {line: count}, branches {line: [count, ...]})}
    from the counters of the objects under the folders objects. A line's branches
    are counted once for its source, not once per instantiation or inlined copy:
    a branch is taken when a copy of the same shape (as many branches on the
    line) takes it; a line's branches are left out where it holds no code, or
    its text is an entry of BRANCH_EXCLUSIONS; a line of LINE_EXCLUSIONS is left out."""
    data_files = [os.path.join(root, name) for folder in objects for root, _, names in os.walk(folder)
                  for name in names if name.endswith(".gcda")]
    results, texts, ran = {}, {}, set()
    with tempfile.TemporaryDirectory() as scratch:
        def run(n):
            where = os.path.join(scratch, str(n))
            os.makedirs(where)
            subprocess.run(["i686-w64-mingw32-gcov", "-b", "-c", "-o", os.path.dirname(data_files[n]),
                            data_files[n]], cwd=where, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           check=True)
            return where
        with concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 2) as pool:
            folders = list(pool.map(run, range(len(data_files))))
        for folder in folders:
            for name in os.listdir(folder):
                path = os.path.join(folder, name)
                with open(path, errors="replace") as f:
                    source = f.readline().split("Source:", 1)[-1].strip()
                header = os.path.relpath(source, top)
                if re.match(LAYER, header):
                    if header not in texts:
                        with open(source, encoding="utf-8", errors="replace") as f:
                            texts[header] = [l.strip() for l in f]
                    counts, branches = results.setdefault(header, ({}, {}))
                    read_gcov(path, texts[header], counts, branches, ran)
    excluded = {text for _, text, _ in BRANCH_EXCLUSIONS}
    left_out = {text for _, text, _ in LINE_EXCLUSIONS}
    report = {}
    for path, (counts, branches) in sorted(results.items()):
        text = texts[path]
        counts = {line: count for line, count in counts.items() if text[line - 1] not in left_out}
        by_line = {}
        for (line, instance), taken in branches.items():
            # An instantiation that never ran this line adds nothing where others ran it.
            if counts.get(line) and (line, instance) not in ran:
                continue
            if not NO_CODE.match(text[line - 1]) and text[line - 1] not in excluded | left_out:
                merge(by_line.setdefault(line, {}).setdefault(len(taken), []), taken)
        branch_counts = {line: [count for shape in shapes.values() for count, throw in shape if not throw]
                         for line, shapes in by_line.items()}
        report[path] = (counts, {line: taken for line, taken in branch_counts.items() if taken})
    return report


# The headers of the layer, which only hosts compile (paths relative to the project).
LAYER = r"^include/(quorvex/.*|quorvex)\.hpp$"


def main():
    top, build = (os.path.abspath(p) for p in sys.argv[1:3])
    out = os.path.join(build, "coverage")
    exclusions = branch_exclusion_options(top, code_folders(top))
    # The module's own code, from the module's counters.
    summary, full = gcovr(top, build, out, [os.path.join(top, "(%s)/" % "|".join(code_folders(top)))],
                          [re.escape(os.path.join(top, "include")) + "/(quorvex/.*|quorvex)\\.hpp$"],
                          [os.path.join(build, "CMakeFiles", "Quorvex.dir")], exclusions)
    # The layer's, from the family test programs' counters.
    layer = layer_coverage(top, [os.path.join(build, "tests", family, "CMakeFiles", "test_%s.dir" % family)
                                 for family in layer_families(top)])

    def ratio(done, total):
        return "%5.1f%%" % (100.0 * done / total) if total else "    -"

    def row(name, lines_done, lines, branches_done, branches):
        print("%-32s %6d/%6d %7s %6d/%6d %7s" % (name, lines_done, lines, ratio(lines_done, lines),
                                                branches_done, branches, ratio(branches_done, branches)))
    print("%-32s %13s %7s %13s %7s" % ("file", "lines", "", "branches", ""))
    with open(summary) as f:
        totals = json.load(f)
    for r in sorted(totals["files"], key=lambda r: r["filename"]) + [dict(totals, filename="TOTAL of the module")]:
        row(r["filename"], r["line_covered"], r["line_total"], r["branch_covered"], r["branch_total"])
    gaps = []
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
    sums = [0, 0, 0, 0]
    for path, (counts, branches) in layer.items():
        figures = (sum(1 for c in counts.values() if c), len(counts),
                   sum(1 for bs in branches.values() for c in bs if c), sum(len(bs) for bs in branches.values()))
        row(path, *figures)
        sums = [a + b for a, b in zip(sums, figures)]
        for line in sorted(set(counts) | set(branches)):
            missed = sum(1 for c in branches.get(line, []) if not c)
            if not counts.get(line):
                gaps.append("%s:%d  not run" % (path, line))
            elif missed:
                gaps.append("%s:%d  %d of %d branches not taken" % (path, line, missed, len(branches[line])))
    row("TOTAL of the layer", *sums)
    print("\n%d lines with code not run or a branch not taken%s" % (len(gaps), ":" if gaps else ""))
    for gap in gaps:
        print("  " + gap)
    print("\nHTML report of the module: %s" % os.path.join(out, "index.html"))


if __name__ == "__main__":
    main()
