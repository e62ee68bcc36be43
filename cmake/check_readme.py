#!/usr/bin/env python3
"""Checks that every code block of the README that follows a marker line
`<!-- example: PATH -->` equals the file PATH (a program the build compiles and
the tests run) without its snippet markers (lines `// [name]`, which mark what
the header comments show of it), and that every program of the examples folder
is shown.

    check_readme.py SOURCE_DIR
"""
import os
import re
import sys

SNIPPET_MARKER = re.compile(r"^[ \t]*// \[\w+\]\n", re.M)


def main(top):
    readme = open(os.path.join(top, "README.md"), encoding="utf-8").read()
    pattern = re.compile(r"<!-- example: (\S+) -->\n```[a-z+]*\n(.*?)```", re.S)
    shown = set()
    failures = 0
    for path, block in pattern.findall(readme):
        shown.add(path)
        try:
            text = open(os.path.join(top, path), encoding="utf-8").read()
        except OSError:
            print(f"README shows {path}, which does not exist")
            failures += 1
            continue
        if SNIPPET_MARKER.sub("", text) != block:
            print(f"README's copy of {path} differs from the file")
            failures += 1
    folder = os.path.join(top, "examples", "readme")
    for name in sorted(os.listdir(folder)):
        path = f"examples/readme/{name}"
        if name.endswith(".cpp") and path not in shown:
            print(f"README does not show {path}")
            failures += 1
    print(f"{len(shown)} README examples checked, {failures} problems")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
