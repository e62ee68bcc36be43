#!/usr/bin/env python3
"""README.md's table of the places where Quorvex differs from its contract,
made from the public headers, where each place is written once: in the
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

    differences.py SOURCE_DIR          check that README.md holds the table the headers give
    differences.py SOURCE_DIR --write  write it into README.md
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


def section(readme):
    """The start and end of the table in README.md's text."""
    begin = readme.find(BEGIN)
    end = readme.find(END)
    if begin < 0 or end < begin:
        return None
    return readme.index("\n", begin) + 1, end


def main(argv):
    top = argv[1]
    write = argv[2:] == ["--write"]
    text, count, problems = table(top)
    for problem in problems:
        print(problem)
    if problems:
        return 1
    path = os.path.join(top, "README.md")
    readme = open(path, encoding="utf-8").read()
    place = section(readme)
    if not place:
        print(f"README.md has no lines '{BEGIN} ...' and '{END}' around its table of differences")
        return 1
    begin, end = place
    if write:
        with open(path, "w", encoding="utf-8") as f:
            f.write(readme[:begin] + text + readme[end:])
        print(f"wrote the {count} differences of the headers into README.md")
        return 0
    if readme[begin:end] != text:
        print("README.md's table of differences is not the one the headers give: "
              "run ./build.sh differences and commit README.md")
        return 1
    print(f"README.md's table holds the {count} differences of the headers")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
