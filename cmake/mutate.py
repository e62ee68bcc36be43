#!/usr/bin/env python3
"""Mutation testing of the library: small faults put into its code, one at a time.

    mutate.py [OPTIONS] SOURCE_DIR WORK_DIR [COUNT [SEED [PATH ...]]]
    mutate.py --check SOURCE_DIR        checks the list of equivalents only
    mutate.py --list SOURCE_DIR PATH... prints the mutants of files in the list's form

    --compilers=gcc,clang  the compilers that build and judge each mutant (default: both)
    --trees=N              build trees working at once (default: one per two processors,
                           and no more than one per 8 mutants to run)
    --listed               sample only the mutants that the list names, and build and judge
                           each as any other: its entry is wrong where a compiler's tests kill it

Finds every place in the library's sources (the family folders) and in the
inline code of the public headers (the layer's among them) where one of these changes applies:
a relational operator flipped, && and || swapped, 1 added to or taken from an
integer literal or a size expression, an if or while condition negated, an
assignment, call or return deleted, true and false swapped, a status code
replaced. It samples COUNT of them (default 300) with SEED (default 1): the
same sources and seed give the same mutants. Given PATHs (such as
string/CString.cpp or stream/), it samples only the files whose path begins
with one of them. Each mutant is built in one of the build trees (WORK_DIR/N,
each with its own copy of the sources and a build for each compiler), with
each compiler in turn. With a compiler, a mutant whose build fails is invalid;
one whose objects compiled again are, byte for byte, those of the unchanged
code is unchanged (no input can tell it apart, and it is not run); else its
family's test program is run there through ctest, which judges it as the suite
does (a header of the layer that is no family's, such as quorvex/config.hpp, is
judged by each family whose tests include it, run where that family's objects
differ; its row in the tables is "layer"): one that fails or runs past its time is killed, one that passes
survived. A mutant is killed when a compiler's tests kill it.

The mutants listed in tests/mutation-equivalents.txt are known to behave as
the original for every input; they are matched by file, the text of the
mutated line (and which of the lines with that text) and the change, and are
not run, except those whose entry says `basis: object` (the object code is
unchanged): these are built with each compiler, and run with any compiler
whose code differs, which the tool then reports as a broken entry. Each entry
must name exactly one mutant: the tool refuses to run, and --check fails,
while an entry names none or several.
"""
import difflib
import hashlib
import os
import queue
import random
import re
import shutil
import signal
import subprocess
import sys
import threading
import time

sys.dont_write_bytecode = True  # no cache files in the source tree, whose copies are compared
from quorvex_families import families, layer_families  # noqa: E402

EQUIVALENTS = "tests/mutation-equivalents.txt"
KEYWORDS = {"if", "while", "for", "switch", "return", "sizeof", "delete", "new", "throw", "case", "else",
            "static_cast", "reinterpret_cast", "const_cast"}


# ---------------------------------------------------------------- finding mutants

SHARED_ROW = "layer"  # the tables' row of the layer's headers that are no family's
INCLUDE = re.compile(r'^\s*#\s*include\s+"(quorvex(?:/\w+)?\.hpp)"', re.MULTILINE)


def layer_includers(top):
    """{header of the layer, relative to top: the families whose tests include it,
    directly or through other headers of the layer, in the families' order}."""
    def included(path):
        with open(os.path.join(top, path), errors="replace") as f:
            return ["include/" + h for h in INCLUDE.findall(f.read())]
    headers = ["include/quorvex.hpp"] + ["include/quorvex/" + n
                                         for n in sorted(os.listdir(os.path.join(top, "include", "quorvex")))]
    includes = {h: included(h) for h in headers}
    includers = {h: [] for h in headers}
    for family in families(top):
        folder = os.path.join(top, "tests", family)
        reached, todo = set(), [h for n in sorted(os.listdir(folder)) if n.endswith((".cpp", ".h"))
                                for h in included("tests/%s/%s" % (family, n))]
        while todo:
            header = todo.pop()
            if header in includes and header not in reached:
                reached.add(header)
                todo += includes[header]
        for header in sorted(reached):
            includers[header].append(family)
    return includers


def library_files(top):
    """(path relative to top, its family or SHARED_ROW, the families whose tests
    judge it) of every file whose code is mutated."""
    files = []
    layered = layer_families(top)
    for family in families(top):
        for name in sorted(os.listdir(os.path.join(top, family))):
            if name.endswith((".cpp", ".h")):
                files.append(("%s/%s" % (family, name), family, [family]))
        files.append(("include/quorvex_%s.h" % family, family, [family]))
        if family in layered:
            files.append(("include/quorvex/%s.hpp" % family, family, [family]))
    owned = {path for path, _, _ in files}
    for path, includers in sorted(layer_includers(top).items()):
        if path not in owned:
            files.append((path, SHARED_ROW, includers))
    return files


def mask(lines):
    """The lines with comments, string and character literals and preprocessor
    lines blanked (same length), so that patterns match code only."""
    out, in_block, in_directive = [], False, False
    for line in lines:
        chars, i, n = list(line), 0, len(line)
        if in_directive or (not in_block and line.lstrip().startswith("#")):
            in_directive = line.rstrip().endswith("\\")
            out.append(" " * n)
            continue
        while i < n:
            if in_block:
                end = line.find("*/", i)
                stop = n if end < 0 else end + 2
                chars[i:stop] = " " * (stop - i)
                in_block, i = end < 0, stop
            elif line.startswith("//", i):
                chars[i:] = " " * (n - i)
                break
            elif line.startswith("/*", i):
                in_block = True
            elif line[i] in "\"'":
                quote, j = line[i], i + 1
                while j < n and line[j] != quote:
                    j += 2 if line[j] == "\\" else 1
                chars[i + 1:min(j, n)] = "_" * (min(j, n) - i - 1)
                i = j + 1
            else:
                i += 1
        out.append("".join(chars))
    return out


def body_lines(masked):
    """For each line: whether it lies in a function body, and whether it lies in
    a block nested inside one (where a return is not the function's last)."""
    stack, pending, result = [], "", []
    for line in masked:
        in_body = "body" in stack
        nested = in_body and stack[-1] == "block"
        for ch in line:
            if ch == "{":
                text = re.sub(r"\btemplate\s*<[^{;]*?>", "", pending).strip()
                if "body" in stack:
                    kind = "block"
                elif re.search(r"\b(class|struct|namespace|enum|union|extern)\b", text) or text.endswith("=") \
                        or not text:
                    kind = "scope"
                elif ")" in text:
                    kind = "body"
                else:
                    kind = "scope"
                stack.append(kind)
                pending = ""
            elif ch == "}":
                if stack:
                    stack.pop()
                pending = ""
            elif ch == ";":
                pending = ""
            else:
                pending += ch
        result.append((in_body or "body" in stack, nested))
    return result


def balanced_end(text, start):
    """Index just past the parenthesis that closes the one at text[start], or -1."""
    depth = 0
    for i in range(start, len(text)):
        if text[i] == "(":
            depth += 1
        elif text[i] == ")":
            depth -= 1
            if depth == 0:
                return i + 1
    return -1


STATUS = re.compile(r"\b(S_OK|S_FALSE|STG_E_[A-Z_]+|E_[A-Z_]+)\b")
REL = re.compile(r"(?<= )(<=|>=|==|!=|<|>)(?= |$)")
FLIP = {"<": "<=", "<=": "<", ">": ">=", ">=": ">", "==": "!=", "!=": "=="}
LOGIC = re.compile(r"(?<= )(&&|\|\|)(?= |$)")
LITERAL = re.compile(r"(?<![\w.])(0[xX][0-9a-fA-F]+|\d+)([uUlL]*)(?![\w.])")
BOOLS = re.compile(r"\b(true|false|TRUE|FALSE)\b")
BOOL_SWAP = {"true": "false", "false": "true", "TRUE": "FALSE", "FALSE": "TRUE"}
SIZE_CALL = re.compile(r"([\w]+(?:(?:\.|->)[\w]+|\[[^\]]*\])*(?:\.|->)(?:size|length|Length|GetSize)\(\))")
SIZEOF = re.compile(r"\bsizeof\b")
CONDITION = re.compile(r"\b(if|while) \(")
ASSIGN = re.compile(r"^[\w.\->\[\]*()]+ (=|\+=|-=|\*=|/=|%=|\|=|&=|\^=|<<=|>>=) .*;$")
STEP = re.compile(r"^(\+\+|--)[\w.\->\[\]]+;$|^[\w.\->\[\]]+(\+\+|--);$")
CALL = re.compile(r"^(::)?[\w]+(?:(?:::|\.|->)[\w]+)*(<[^;]*>)?\(.*\);$")
RETURN = re.compile(r"^return\b.*;$")


def status_replacement(code):
    return {"S_OK": "S_FALSE", "S_FALSE": "S_OK", "E_FAIL": "E_UNEXPECTED"}.get(code, "E_FAIL")


def literal_text(text, value):
    return hex(value) if text.lower().startswith("0x") else str(value)


def sizeof_span(code, start):
    """The span of a sizeof expression starting at code[start], or None."""
    i = start + len("sizeof")
    while i < len(code) and code[i] == " ":
        i += 1
    if i < len(code) and code[i] == "(":
        end = balanced_end(code, i)
        return (start, end) if end > 0 else None
    m = re.compile(r"[\w]+(?:(?:\.|->)[\w]+|\[[^\]]*\])*").match(code, i)
    return (start, m.end()) if m else None


def mutants_of_line(code, in_body, nested, previous):
    """(start, end, replacement, change) for each mutant of one masked line."""
    found = []
    stripped = code.strip()
    if not stripped or stripped.startswith("static_assert"):
        return found
    for m in REL.finditer(code):
        found.append((m.start(), m.end(), FLIP[m.group(1)], "`%s` -> `%s`" % (m.group(1), FLIP[m.group(1)])))
    for m in LOGIC.finditer(code):
        other = "||" if m.group(1) == "&&" else "&&"
        found.append((m.start(), m.end(), other, "`%s` -> `%s`" % (m.group(1), other)))
    for m in LITERAL.finditer(code):
        value = int(m.group(1), 0)
        for delta in (1, -1):
            if value + delta >= 0:
                new = literal_text(m.group(1), value + delta) + m.group(2)
                found.append((m.start(), m.end(), new, "`%s` -> `%s`" % (m.group(0), new)))
    for m in BOOLS.finditer(code):
        new = BOOL_SWAP[m.group(1)]
        found.append((m.start(), m.end(), new, "`%s` -> `%s`" % (m.group(1), new)))
    for m in STATUS.finditer(code):
        new = status_replacement(m.group(1))
        found.append((m.start(), m.end(), new, "`%s` -> `%s`" % (m.group(1), new)))
    sizes = [(m.start(), m.end()) for m in SIZE_CALL.finditer(code)]
    sizes += [s for s in (sizeof_span(code, m.start()) for m in SIZEOF.finditer(code)) if s]
    for start, end in sizes:
        for sign in "+-":
            found.append((start, end, None, "size %s 1" % sign))
    if in_body:
        for m in CONDITION.finditer(code):
            open_at = m.end() - 1
            end = balanced_end(code, open_at)
            if end > 0:
                found.append((open_at + 1, end - 1, None, "negate condition"))
        statement, unbraced = statement_of(stripped, previous)
        if statement and statement.count("(") == statement.count(")"):
            kind = None
            if ASSIGN.match(statement) or STEP.match(statement):
                kind = "delete assignment"
            elif RETURN.match(statement):
                # Not a function's last return, which would fall off its end.
                if statement == "return;" or nested or unbraced:
                    kind = "delete return"
            elif CALL.match(statement) and statement.split("(")[0].split("::")[-1] not in KEYWORDS:
                kind = "delete call"
            if kind:
                start = code.rindex(statement)
                found.append((start, start + len(statement), ";", kind))
    return found


HEADER = re.compile(r"^(\}\s*)?(else\b\s*)?((if|while|for)\s*\()?")


def statement_of(stripped, previous):
    """The statement that a code line holds whole, and whether it is the unbraced
    body of an if, else or loop; ("", False) when the line holds none."""
    m = HEADER.match(stripped)
    rest, is_header = stripped, False
    if m.group(3):
        end = balanced_end(stripped, m.end() - 1)
        if end < 0:
            return "", False
        rest, is_header = stripped[end:].strip(), True
    elif m.group(2):
        rest, is_header = stripped[m.end():].strip(), True
    if is_header:
        return ("", False) if not rest or rest.startswith("{") else (rest, True)
    prev_header = HEADER.match(previous)
    after_header = bool(prev_header.group(2) or prev_header.group(3)) and previous.endswith((")", "else"))
    if after_header:
        return stripped, True
    if not previous or previous.endswith((";", "{", "}", ":")):
        return stripped, False
    return "", False


def apply(line, start, end, replacement, change):
    if change.startswith("size"):
        return line[:start] + "(" + line[start:end] + " " + change[5] + " 1)" + line[end:]
    if change == "negate condition":
        return line[:start] + "!(" + line[start:end] + ")" + line[end:]
    return line[:start] + replacement + line[end:]


def all_mutants(top):
    mutants = []
    for path, family, judges in library_files(top):
        with open(os.path.join(top, path)) as f:
            lines = f.read().split("\n")
        masked = mask(lines)
        places = body_lines(masked)
        header = path.startswith("include/")
        previous = ""
        seen = {}
        for number, (code, (in_body, nested)) in enumerate(zip(masked, places), 1):
            text = lines[number - 1].strip()
            seen[text] = seen.get(text, 0) + 1
            if header and not in_body:
                if code.strip():
                    previous = code.strip()
                continue
            per_change = {}
            for start, end, replacement, change in mutants_of_line(code, in_body, nested, previous):
                per_change[change] = per_change.get(change, 0) + 1
                label = change if per_change[change] == 1 else "%s (occurrence %d)" % (change, per_change[change])
                mutants.append({"file": path, "family": family, "judges": judges, "line": number, "text": text,
                                "same": seen[text], "change": label,
                                "new": apply(lines[number - 1], start, end, replacement, change)})
            if code.strip():
                previous = code.strip()
    return mutants


ENTRY_KEYS = ("file", "line", "same", "change", "why", "basis")
BASES = ("object",)


def read_equivalents(top):
    """The entries of the checked-in list, in its order: dicts of their keys and
    "at", the line of the list where the entry begins; "same" is an int or None."""
    entries, entry = [], {}
    path = os.path.join(top, EQUIVALENTS)
    if not os.path.exists(path):
        return entries
    with open(path) as f:
        lines = f.read().split("\n")
    for number, raw in enumerate(lines + [""], 1):
        line = raw.strip()
        if line.startswith("#"):
            continue
        if not line:
            if entry:
                entries.append(entry)
            entry = {}
            continue
        if not entry:
            entry = {"at": number}
        key, colon, value = line.partition(":")
        key = key.strip()
        if not colon or key in entry:
            entry.setdefault("errors", []).append("line %d: %s" % (
                number, "a second `%s:`" % key if colon else "`key: value` expected, got `%s`" % line))
            continue
        entry[key] = value.strip()
    for entry in entries:
        errors = entry.setdefault("errors", [])
        errors += ["`%s:` missing" % key for key in ("file", "line", "change", "why") if key not in entry]
        errors += ["unknown key `%s:` (keys: %s)" % (key, ", ".join(ENTRY_KEYS))
                   for key in entry if key not in ENTRY_KEYS + ("at", "errors")]
        if "basis" in entry and entry["basis"] not in BASES:
            errors.append("`basis: %s`: the only basis is %s" % (entry["basis"], ", ".join(BASES)))
        same = entry.get("same")
        if same is not None and not (same.isdigit() and int(same) > 0):
            errors.append("`same: %s`: a line's number among the lines of that text, from 1" % same)
            same = None
        entry["same"] = int(same) if same else None
    return entries


def describe(entry):
    text = "    file: %s\n    line: %s\n" % (entry.get("file", "?"), entry.get("line", "?"))
    if entry["same"] is not None:
        text += "    same: %d\n" % entry["same"]
    return text + "    change: %s\n" % entry.get("change", "?")


def match_equivalents(mutants, entries):
    """Gives each mutant that an entry names its entry (m["entry"]); returns the
    list of problems, one message per entry that names no place, more than one
    place or a place that another entry names, or that is malformed."""
    by_key = {}
    for m in mutants:
        by_key.setdefault((m["file"], m["text"], m["change"]), []).append(m)
    problems, named = [], {}
    for entry in entries:
        where = "%s:%d: " % (EQUIVALENTS, entry["at"])
        if entry["errors"]:
            problems.append(where + "a malformed entry:\n" + describe(entry) + "".join(
                "  %s\n" % e for e in entry["errors"]) + "  Fix: write the entry as the list's head says.\n")
            continue
        file, text, change, same = entry["file"], entry["line"], entry["change"], entry["same"]
        places = by_key.get((file, text, change), [])
        hits = [m for m in places if same is None or m["same"] == same]
        if len(hits) == 1:
            m = hits[0]
            if id(m) in named:
                problems.append(where + "names the same mutant (line %d of %s) as the entry at line %d:\n%s"
                                "  Fix: keep one of the two entries.\n" % (m["line"], file, named[id(m)], describe(entry)))
            else:
                named[id(m)] = entry["at"]
                m["entry"] = entry
            continue
        if len(hits) > 1:
            lines = ", ".join("%d (same: %d)" % (m["line"], m["same"]) for m in hits)
            problems.append(where + "matches %d mutants, at lines %s of %s:\n%s"
                            "  An entry names one place: the lines have the same text, and the reason may hold for "
                            "one of them only.\n"
                            "  Fix: judge each of these places; give the entry `same: N` for the place whose reason it "
                            "is (N as listed above), and write an entry of its own, with its own `same:`, for each "
                            "other place that no input tells apart; kill the rest with a test.\n"
                            % (len(hits), lines, file, describe(entry)))
            continue
        problems.append(where + "matches no mutant:\n" + describe(entry) + "  " + why_none(mutants, entry) +
                        "  Fix: if the line was edited, judge the mutant of the new line again: when no input tells "
                        "it apart, write the entry's `line:` (and `same:`) as the tool prints them and check its "
                        "`why:`; otherwise, or when the code is gone, drop the entry (a mutant that the tests now "
                        "kill needs no entry). `%s %s` prints each mutant of the file as an entry.\n"
                        % (LIST_COMMAND, file))
    return problems


def why_none(mutants, entry):
    """Why an entry names no mutant, with the nearest places there are."""
    file, text, change, same = entry["file"], entry["line"], entry["change"], entry["same"]
    in_file = [m for m in mutants if m["file"] == file]
    if not in_file:
        return "%s is not a file whose code is mutated (a family's source or a public header).\n" % file
    with_text = [m for m in in_file if m["text"] == text]
    if not with_text:
        lines = sorted({m["text"] for m in in_file if m["change"] == change} or {m["text"] for m in in_file})
        near = difflib.get_close_matches(text, lines, n=3, cutoff=0.5)
        found = "".join("\n      line %d: %s" % (min(m["line"] for m in in_file if m["text"] == t), t) for t in near)
        return "no line of %s reads so; the mutated lines of it that come nearest:%s\n" % (
            file, found if found else " none")
    counts = {}
    for m in with_text:
        counts[m["same"]] = m["line"]
    if same is not None and same not in counts:
        return "`same: %d`, but %d line(s) of %s read so (%s)\n" % (
            same, len(counts), file, ", ".join("same: %d is line %d" % kv for kv in sorted(counts.items())))
    changes = sorted({m["change"] for m in with_text if same is None or m["same"] == same})
    return "the line is there (line %s), but it has no such change; its changes: %s\n" % (
        ", ".join(str(line) for _, line in sorted(counts.items())), "; ".join(changes))


LIST_COMMAND = "python3 cmake/mutate.py --list ."


def list_mutants(top, prefixes):
    """Prints each mutant of the files whose paths begin with one of prefixes in
    the list's form, with `same:` where more than one line has its text."""
    mutants = [m for m in all_mutants(top) if m["file"].startswith(tuple(prefixes))]
    lines_of = {}
    for m in mutants:
        lines_of.setdefault((m["file"], m["text"]), set()).add(m["same"])
    for m in mutants:
        same = "same: %d\n" % m["same"] if len(lines_of[(m["file"], m["text"])]) > 1 else ""
        print("# line %d\nfile: %s\nline: %s\n%schange: %s\n" % (m["line"], m["file"], m["text"], same, m["change"]))
    return 0


def check_equivalents(top):
    """Prints the problems of the list; 0 when every entry names one mutant."""
    mutants = all_mutants(top)
    entries = read_equivalents(top)
    problems = match_equivalents(mutants, entries)
    for p in problems:
        print(p)
    if problems:
        print("%d of the %d entries of %s need fixing: an entry names exactly one mutant of the sources."
              % (len(problems), len(entries), EQUIVALENTS))
        return 1
    print("each of the %d entries of %s names one of the %d mutants" % (len(entries), EQUIVALENTS, len(mutants)))
    return 0


# ---------------------------------------------------------------- building and running

def sync(top, copy):
    """Makes the folder copy hold the sources of top, writing only the files that
    differ, so that the copy's build stays incremental."""
    wanted = set()
    for folder, dirs, files in os.walk(top):
        rel = os.path.relpath(folder, top)
        if rel == ".":
            dirs[:] = [d for d in dirs if not d.startswith(("build", "."))]
        for name in files:
            path = os.path.normpath(os.path.join(rel, name))
            wanted.add(path)
            source, target = os.path.join(top, path), os.path.join(copy, path)
            with open(source, "rb") as f:
                data = f.read()
            if os.path.exists(target):
                with open(target, "rb") as f:
                    if f.read() == data:
                        continue
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copy2(source, target)
    for folder, _, files in os.walk(copy):
        for name in files:
            path = os.path.relpath(os.path.join(folder, name), copy)
            if path not in wanted:
                os.remove(os.path.join(copy, path))


MUTANTS_PER_TREE = 8  # at least this many mutants to run for each tree beyond the first
COMPILERS = {"gcc": "i686-w64-mingw32.cmake", "clang": "i686-w64-mingw32-clang.cmake"}


def object_states(folder):
    """{path: (mtime, size)} of the object files under folder."""
    states = {}
    for root, _, files in os.walk(folder):
        for name in files:
            if name.endswith(".obj"):
                path = os.path.join(root, name)
                st = os.stat(path)
                states[path] = (st.st_mtime_ns, st.st_size)
    return states


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha1(f.read()).hexdigest()


class Build:
    """One compiler's build of a tree's sources, with its own Wine prefix."""

    def __init__(self, tree, compiler):
        self.tree, self.compiler = tree, compiler
        self.build = os.path.join(tree.work, compiler)
        self.objects = {}  # path: digest of the unchanged code's object

    def prepare(self):
        subprocess.run(["cmake", "-S", self.tree.src, "-B", self.build, "-G", "Ninja",
                        "-DCMAKE_TOOLCHAIN_FILE=%s/cmake/%s" % (self.tree.src, COMPILERS[self.compiler]),
                        "-DCMAKE_BUILD_TYPE=Release", "-UQUORVEX_FAMILIES", "-DQUORVEX_BENCH=OFF",
                        "-DQUORVEX_EXAMPLES=OFF"], check=True, stdout=subprocess.DEVNULL)
        built, log = self.compile()
        if not built:
            raise RuntimeError("the unchanged sources do not build with %s:\n%s" % (self.compiler, log[-3000:]))
        self.objects = {path: digest(path) for path in object_states(self.build)}
        self.wine_run("--start")

    def wine_run(self, what):
        subprocess.run([os.path.join(self.build, "wine-run.sh"), what],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def compile(self, mutant_families=None):
        targets = ["test_%s" % f for f in (mutant_families or self.tree.families)]
        done = subprocess.run(["cmake", "--build", self.build, "-j", str(self.tree.jobs), "--target"] + targets,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")
        return done.returncode == 0, done.stdout

    def judge(self, judges, limits):
        """Builds the tests of the families judges and gives (result, seconds):
        "invalid" when the build fails, "unchanged" when every object it compiled
        again is the same, byte for byte, as the unchanged code's (no input can
        tell such a mutant apart), else "killed" or "survived" by the test programs
        of the families whose objects differ (of them all, where an object that
        differs is no family's own); limits: {(compiler, family): seconds}."""
        before = object_states(self.build)
        built, _ = self.compile(judges)
        if not built:
            return "invalid", 0.0
        after = object_states(self.build)
        compiled = [path for path, state in after.items() if before.get(path) != state]
        differ = [path for path in compiled if self.objects.get(path) != digest(path)]
        if not differ:
            return "unchanged", 0.0
        own = {f: os.path.join(self.build, "tests", f) + os.sep for f in judges}
        run = [f for f in judges if any(path.startswith(own[f]) for path in differ)]
        if any(not any(path.startswith(folder) for folder in own.values()) for path in differ):
            run = judges
        seconds = 0.0
        for family in run:
            passed, took, _ = self.run(family, limits[(self.compiler, family)])
            seconds += took
            if not passed:
                return "killed", seconds
        return "survived", seconds

    def run(self, family, timeout):
        """(passed, seconds, output tail) of the family's test program, judged by ctest
        by the suite's own rule (its closing line printed, no failure, no fault); a
        program stops at its first failing test."""
        started = time.time()
        proc = subprocess.Popen(["ctest", "--test-dir", self.build, "-R", "^%s$" % family, "-FS", "wine",
                                 "-FC", "wine", "-V"],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace",
                                start_new_session=True, env=dict(os.environ, GTEST_FAIL_FAST="1"))
        try:
            output, _ = proc.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.communicate()
            self.wine_run("--stop")
            self.wine_run("--start")
            return False, time.time() - started, "killed after %d s" % timeout
        passed = proc.returncode == 0
        return passed, time.time() - started, output[-3000:]


class Tree:
    """A copy of the sources with a build for each compiler."""

    def __init__(self, top, work, index, jobs, compilers):
        self.families = families(top)
        self.work = os.path.join(work, str(index))
        self.src = os.path.join(self.work, "src")
        self.top, self.jobs = top, jobs
        self.builds = [Build(self, c) for c in compilers]

    def prepare(self):
        sync(self.top, self.src)
        for b in self.builds:
            b.prepare()


def options(args):
    """(positional arguments, compilers, trees, listed) from the command line:
    --compilers=gcc,clang (the default: both), --trees=N (the default: one per two
    processors), --listed (sample the listed mutants only, and judge each)."""
    positional, compilers, trees = [], list(COMPILERS), max(1, (os.cpu_count() or 2) // 2)
    listed = "--listed" in args
    for arg in (a for a in args if a != "--listed"):
        if arg.startswith("--compilers="):
            compilers = [c for c in arg.split("=", 1)[1].split(",") if c]
            unknown = [c for c in compilers if c not in COMPILERS]
            if unknown or not compilers:
                sys.exit("unknown compiler %s: the compilers are %s" % (", ".join(unknown), ", ".join(COMPILERS)))
        elif arg.startswith("--trees="):
            trees = max(1, int(arg.split("=", 1)[1]))
        else:
            positional.append(arg)
    return positional, compilers, trees, listed


def overall(verdicts):
    """A mutant's result from its compilers' verdicts: killed when any kills it,
    survived when one lets it pass and none kills it, unchanged when every one
    compiled the same code; invalid when no compiler builds it."""
    valid = [v for v in verdicts if v != "invalid"]
    if not valid:
        return "invalid"
    for result in ("killed", "survived"):
        if result in valid:
            return result
    return "unchanged"


RESULTS = ("killed", "survived", "listed", "unchanged", "invalid")


def print_table(title, rows_of, names):
    print("\n%s\n%-11s %8s %7s %9s %7s %10s %8s %7s" % ((title, "family", "mutants") + RESULTS + ("score",)))
    for family in names + ["total"]:
        ms = [r for f, r in rows_of if family in ("total", f)]
        n = {r: ms.count(r) for r in RESULTS}
        judged = n["killed"] + n["survived"]
        score = "%6.1f%%" % (100.0 * n["killed"] / judged) if judged else "     -"
        print("%-11s %8d %7d %9d %7d %10d %8d %7s" % ((family, len(ms)) + tuple(n[r] for r in RESULTS) + (score,)))


def main():
    args, compilers, tree_count, only_listed = options(sys.argv[1:])
    if len(args) == 2 and args[0] == "--check":
        return check_equivalents(os.path.abspath(args[1]))
    if len(args) > 2 and args[0] == "--list":
        return list_mutants(os.path.abspath(args[1]), args[2:])
    top = os.path.abspath(args[0])
    work = os.path.abspath(args[1])
    count = int(args[2]) if len(args) > 2 else 300
    seed = int(args[3]) if len(args) > 3 else 1

    prefixes = tuple(args[4:])
    everywhere = all_mutants(top)
    problems = match_equivalents(everywhere, read_equivalents(top))
    if problems:
        print("".join(p + "\n" for p in problems) + "fix the list of equivalents first (%s --check %s)"
              % (sys.argv[0], top))
        return 1
    candidates = [m for m in everywhere if (not prefixes or m["file"].startswith(prefixes))
                  and (not only_listed or "entry" in m)]
    sample = random.Random(seed).sample(candidates, min(count, len(candidates)))
    sample.sort(key=lambda m: (m["file"], m["line"], m["change"]))
    # A listed mutant is not run, unless its entry rests on the object code (or
    # --listed asks to judge the entries): then it is built with each compiler,
    # and run wherever the code differs.
    for m in sample:
        entry = m.get("entry")
        m["result"] = "listed" if entry and entry.get("basis") != "object" and not only_listed else None
        m["verdicts"] = {c: "listed" for c in compilers} if m["result"] else {}
    listed = sum(1 for m in sample if m["result"])
    by_object = sum(1 for m in sample if m.get("entry") and m["entry"].get("basis") == "object")
    print("%d places to mutate; sampled %d with seed %d; %d listed as equivalent and not run, %d listed as "
          "equivalent by their object code%s; compilers: %s; up to %d trees"
          % (len(candidates), len(sample), seed, listed, by_object, ", listed ones judged" if only_listed else "",
             ", ".join(compilers), tree_count), flush=True)

    # A tree costs a full build with each compiler: a small sample gets fewer trees.
    to_run = sum(1 for m in sample if m["result"] is None)
    tree_count = max(1, min(tree_count, -(-to_run // MUTANTS_PER_TREE)))
    jobs = max(2, (os.cpu_count() or 2) // tree_count)
    trees = [Tree(top, work, i, jobs, compilers) for i in range(tree_count)]
    print("%d mutants to build in %d trees" % (to_run, tree_count), flush=True)
    failures = []

    def prepare(tree):
        try:
            tree.prepare()
        except (RuntimeError, subprocess.CalledProcessError) as e:
            failures.append(str(e))

    threads = [threading.Thread(target=prepare, args=(t,)) for t in trees]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    if failures:
        print(failures[0])
        return 1

    # The unchanged code must pass; its times set each family's limit.
    limits = {}
    for b in trees[0].builds:
        for family in families(top):
            passed, seconds, output = b.run(family, 600)
            if not passed:
                print("the unchanged %s tests fail with %s:\n%s" % (family, b.compiler, output))
                return 1
            limits[(b.compiler, family)] = max(60, 10 * seconds)

    # Mutants of one file go to one tree in a row, so each costs one compile.
    groups = {}
    for m in sample:
        if m["result"] is None:
            groups.setdefault(m["file"], []).append(m)
    # The groups are a quarter of a tree's share at most, so that no tree is left
    # with a long file at the end while the others wait; headers, whose mutants
    # rebuild every file that includes them, go first.
    total = sum(len(g) for g in groups.values())
    share = max(1, -(-total // (4 * tree_count)))
    work_queue = queue.Queue()
    for path in sorted(groups, key=lambda p: (not p.endswith((".h", ".hpp")), -len(groups[p]))):
        for start in range(0, len(groups[path]), share):
            work_queue.put(groups[path][start:start + share])
    lock, done, started = threading.Lock(), [0], time.time()

    def worker(tree):
        while True:
            try:
                group = work_queue.get_nowait()
            except queue.Empty:
                return
            path = os.path.join(tree.src, group[0]["file"])
            with open(path) as f:
                original = f.read()
            lines = original.split("\n")
            try:
                for m in group:
                    mutated = lines[:]
                    mutated[m["line"] - 1] = m["new"]
                    with open(path, "w") as f:
                        f.write("\n".join(mutated))
                    for b in tree.builds:
                        m["verdicts"][b.compiler], _ = b.judge(m["judges"], limits)
                    m["result"] = overall(list(m["verdicts"].values()))
                    with lock:
                        done[0] += 1
                        print("[%4d/%d %5.0f s] %-9s %s:%d  %s  (%s)" % (
                            done[0], total, time.time() - started, m["result"], m["file"], m["line"], m["change"],
                            ", ".join("%s %s" % kv for kv in m["verdicts"].items())), flush=True)
            finally:
                with open(path, "w") as f:
                    f.write(original)

    threads = [threading.Thread(target=worker, args=(t,)) for t in trees]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for tree in trees:
        for b in tree.builds:
            b.wine_run("--stop")
    unjudged = [m for m in sample if m["result"] is None]
    for m in unjudged:
        print("not judged: %s:%d  %s" % (m["file"], m["line"], m["change"]))

    names = families(top) + ([SHARED_ROW] if any(m["family"] == SHARED_ROW for m in sample) else [])
    judged = [m for m in sample if m["result"] is not None]
    for c in compilers:
        print_table("with %s:" % c, [(m["family"], m["verdicts"][c]) for m in judged], names)
    if len(compilers) > 1:
        print_table("together (killed: by any compiler; survived: by one, killed by none; unchanged: the same "
                    "object code with each):", [(m["family"], m["result"]) for m in judged], names)

    def show(ms, what):
        if ms:
            print("\n%d %s:" % (len(ms), what))
        for m in ms:
            print("  %s:%d  %s  (%s)\n      %s" % (m["file"], m["line"], m["change"],
                                                 ", ".join("%s %s" % kv for kv in m["verdicts"].items()), m["text"]))

    entries = [m for m in judged if m.get("entry") and m["result"] != "listed"]
    by_object = [m for m in entries if m["entry"].get("basis") == "object"]
    broken = [m for m in by_object if m["result"] != "unchanged"]
    broken += [m for m in entries if m not in by_object and m["result"] == "killed"]
    show([m for m in broken if m in by_object], "listed as equivalent by their object code, whose code differs")
    show([m for m in broken if m not in by_object], "listed as equivalent, killed by the tests")
    show([m for m in entries if m not in by_object and m["result"] == "unchanged"],
         "listed as equivalent, with the same object code with each compiler (their entries may say "
         "`basis: object`)")
    survivors = [m for m in judged if m["result"] == "survived" and not m.get("entry")]
    print("\n%d survived%s" % (len(survivors), ":" if survivors else ""))
    for m in survivors:
        print("  %s:%d  %s  (%s)\n      %s\n   -> %s" % (m["file"], m["line"], m["change"],
                                                       ", ".join("%s %s" % kv for kv in m["verdicts"].items()),
                                                       m["text"], m["new"].strip()))
    return 1 if survivors or unjudged or broken else 0


if __name__ == "__main__":
    sys.exit(main())
