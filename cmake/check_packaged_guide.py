#!/usr/bin/env python3
"""Checks that the guide inside the package (the reference's main page and its
page of differences) speaks only of what the package holds: every relative
path that it quotes as code exists in the package, and it, like the package's
README.txt, names none of the things that only the sources have.

    check_packaged_guide.py PACKAGE_DIR
"""
import html
import os
import re
import sys

PAGES = ("index.html", "differences.html")
# What only the sources hold, in the words a guide would use for it.
SOURCES_ONLY = ("the tests", "add_subdirectory", "Developing Quorvex", "build.sh", "examples/", "tests/", "cmake/")


def main(package):
    failures = 0
    folder = os.path.join(package, "share", "doc", "Quorvex", "html")
    for page in PAGES:
        text = open(os.path.join(folder, page), encoding="utf-8").read()
        words = html.unescape(re.sub(r"<[^>]+>", "", text))
        for phrase in SOURCES_ONLY:
            if re.search(r"(?<![\w/])" + re.escape(phrase), words):
                print(f"{page} speaks of {phrase!r}, which the package does not hold")
                failures += 1
        for code in re.findall(r"<code>(.*?)</code>", text, re.S):
            code = html.unescape(re.sub(r"<[^>]+>", "", code))
            for path in re.findall(r"(?<![\w<>/.$-])([A-Za-z][\w.+-]*/[\w.+/-]*)", code):
                if not os.path.exists(os.path.join(package, path.rstrip("/"))):
                    print(f"{page} names {path}, which the package does not hold")
                    failures += 1
    readme = open(os.path.join(package, "README.txt"), encoding="utf-8").read()
    for phrase in SOURCES_ONLY:
        if re.search(r"(?<![\w/])" + re.escape(phrase), readme):
            print(f"README.txt speaks of {phrase!r}, which the package does not hold")
            failures += 1
    print(f"the packaged guide checked: {failures} problems")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
