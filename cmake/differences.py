#!/usr/bin/env python3
"""README.md's tables that are made from the public headers, where each row is
written once.

The places where Quorvex differs from its contract are written in the
comment of the member (or class, or file) that it concerns, as a block

    /// @difference `CStream` copy constructor
    /// - Contract: Copies every field, the reference count included.
    /// - Quorvex: The copy starts at count 0; it shares the source's area.
    /// - Why: A copied count could never be released to 0.
    /// - Host: Takes its own references on the copy it makes with new.

(a key's text may go on over lines indented by two more spaces). The API
reference shows the block on the member's page (the alias `difference` of
Doxyfile.in); the table is the rows of every block, the headers taken in the
families' order and each from top to bottom.

The paragraph and the table "Where CStream differs from the IStream contract"
of CStream's class comment are copied into README.md's section on memory streams.

    differences.py SOURCE_DIR          check that README.md holds the tables the headers give
    differences.py SOURCE_DIR --write  write them into README.md
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from quorvex_families import families  # noqa: E402

KEYS = ("Contract", "Quorvex", "Why", "Host")
HEADER = ("| Where | The contract says | Quorvex does | Why | What a host does |\n"
          "|---|---|---|---|---|\n")
BEGIN = "<!-- The rows below are made from the headers' @difference blocks by cmake/differences.py"
END = "<!-- End of the table of differences -->"
STREAM_BEGIN = "<!-- The table below is the one of CStream's class comment in quorvex_stream.h"
STREAM_END = "<!-- End of CStream's table -->"
STREAM_TITLE = "/// @par Where CStream differs from the IStream contract"


def blocks(path):
    """The rows of the @difference blocks of one header, and the problems found."""
    rows, problems = [], []
    lines = open(path, encoding="utf-8").read().split("\n")
    name = os.path.basename(path)
    i = 0
    while i < len(lines):
        match = re.match(r"\s*/// @difference (.+)$", lines[i])
        i += 1
        if not match:
            continue
        where, start, fields, key = match.group(1).strip(), i, {}, None
        while i < len(lines):
            item = re.match(r"\s*/// - (\w+): (.*)$", lines[i])
            more = re.match(r"\s*///   (\S.*)$", lines[i])
            if item:
                key = item.group(1)
                if key not in KEYS or key in fields:
                    problems.append(f"{name}:{i + 1}: '{key}' is not a key of a difference, or comes twice")
                fields[key] = item.group(2).strip()
            elif more and key:
                fields[key] += " " + more.group(1).strip()
            else:
                break
            i += 1
        missing = [k for k in KEYS if k not in fields]
        if missing:
            problems.append(f"{name}:{start}: the difference '{where}' lacks {', '.join(missing)}")
            continue
        if list(fields) != list(KEYS):
            problems.append(f"{name}:{start}: the keys of the difference '{where}' come in the order {', '.join(KEYS)}")
            continue
        rows.append([where] + [fields[k] for k in KEYS])
    return rows, problems


def table(top):
    rows, problems = [], []
    for family in families(top):
        found, wrong = blocks(os.path.join(top, "include", f"quorvex_{family}.h"))
        rows += found
        problems += wrong
    cell = lambda text: text.replace("|", "\\|")
    text = HEADER + "".join("| " + " | ".join(cell(c) for c in row) + " |\n" for row in rows)
    return text, len(rows), problems


def stream_table(top):
    """The paragraph and the table that follow the title in CStream's class comment."""
    lines = open(os.path.join(top, "include", "quorvex_stream.h"), encoding="utf-8").read().split("\n")
    if STREAM_TITLE not in lines:
        return None
    rows = []
    for line in lines[lines.index(STREAM_TITLE) + 1:]:
        if not line.startswith("/// ") or (rows and rows[-1].startswith("|") and not line.startswith("/// |")):
            break
        if line.startswith("/// |") and rows and not rows[-1].startswith("|"):
            rows.append("\n")
        rows.append(line[4:] + "\n")
    return "".join(rows)


def section(readme, begin_mark, end_mark):
    """The start and end of a table in README.md's text."""
    begin = readme.find(begin_mark)
    end = readme.find(end_mark)
    if begin < 0 or end < begin:
        return None
    return readme.index("\n", begin) + 1, end


def main(argv):
    top = argv[1]
    write = argv[2:] == ["--write"]
    text, count, problems = table(top)
    stream = stream_table(top)
    if not stream:
        problems.append(f"quorvex_stream.h has no table after '{STREAM_TITLE}'")
    for problem in problems:
        print(problem)
    if problems:
        return 1
    path = os.path.join(top, "README.md")
    readme = open(path, encoding="utf-8").read()
    stale = []
    for rows, begin_mark, end_mark, what in ((text, BEGIN, END, "table of differences"),
                                             (stream, STREAM_BEGIN, STREAM_END, "table of CStream's differences")):
        place = section(readme, begin_mark, end_mark)
        if not place:
            print(f"README.md has no lines '{begin_mark} ...' and '{end_mark}' around its {what}")
            return 1
        begin, end = place
        if readme[begin:end] != rows:
            stale.append(what)
            readme = readme[:begin] + rows + readme[end:]
    if write:
        with open(path, "w", encoding="utf-8") as f:
            f.write(readme)
        print(f"wrote the {count} differences of the headers and CStream's table into README.md")
        return 0
    if stale:
        print(f"README.md's {' and '.join(stale)} not the one the headers give. A row is written in "
              "the header, in the member's @difference block (README.md, \"A difference from the contract\"); "
              "then ./build.sh differences writes README.md's tables from the headers")
        return 1
    print(f"README.md's tables hold the {count} differences of the headers and CStream's table")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
