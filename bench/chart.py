#!/usr/bin/env python3
"""Draws bench-results.tsv as an SVG bar chart: for each benchmark table a group
of bars, one per row, giving the library's time as a multiple of the peer's
(1.0 = as fast as the peer; shorter is faster). A row's goal is drawn as a red
line across its bar; the bar is blue where the goal is met or there is none,
orange where it is missed. With --table, writes the rows as the Markdown table
of a README instead, in place of the table there that starts "| benchmark |".

    chart.py RESULTS.tsv OUTPUT.svg
    chart.py --table RESULTS.tsv README.md
"""
import html
import math
import sys

BAR = 16
GAP = 6
LEFT = 490
WIDTH = 1140
SCALE_W = WIDTH - LEFT - 80
LOG_LOW = 1 / 128
MET = "#3b7dd8"
MISSED = "#d8833b"
GOAL = "#c00"
ONE = "#888"
TABLE_HEAD = ["| benchmark | work | library ms | peer | peer ms | ratio | goal |",
              "|---|---|---:|---|---:|---:|---|"]


def load(path):
    tables = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            parts = line.rstrip("\n").split("\t")
            if len(parts) != 7:
                continue
            title, work, lib_s, peer, peer_s, ratio, goal = parts
            if not tables or tables[-1][0] != title:
                tables.append((title, []))
            tables[-1][1].append((work, peer, float(lib_s), float(peer_s), float(ratio), float(goal)))
    return tables


def axis_max(tables):
    top = max([r[4] for _, rows in tables for r in rows] + [r[5] for _, rows in tables for r in rows] + [1.0])
    return min(max(2.0, math.ceil(top * 1.1)), 64.0)


def legend(y):
    """One line that explains every colour of the chart."""
    out = []
    x = 10
    for kind, colour, text in (("bar", MET, "goal met, or no goal"), ("bar", MISSED, "goal missed"),
                               ("line", GOAL, "goal"), ("dash", ONE, "1.0x: as fast as the peer")):
        if kind == "bar":
            out.append(f'<rect x="{x}" y="{y - 9}" width="18" height="10" fill="{colour}"/>')
        else:
            dash = ' stroke-dasharray="4 3"' if kind == "dash" else ""
            out.append(f'<line x1="{x + 9}" y1="{y - 11}" x2="{x + 9}" y2="{y + 3}" stroke="{colour}" stroke-width="2"{dash}/>')
        out.append(f'<text x="{x + 24}" y="{y}" font-size="11">{html.escape(text)}</text>')
        x += 24 + 7 * len(text) + 24
    return out


def table(src, readme):
    """Replaces the README's results table with the rows of RESULTS.tsv."""
    rows = list(TABLE_HEAD)
    for title, entries in load(src):
        for work, peer, lib_s, peer_s, ratio, goal in entries:
            if goal <= 0:
                verdict = "-"
            else:
                verdict = f"≤ {goal:.2f}x " + ("met" if ratio <= goal else "**missed**")
            rows.append(f"| {title} | {work} | {lib_s * 1000:.1f} | {peer} | {peer_s * 1000:.1f} | {ratio:.2f}x | {verdict} |")
    with open(readme, encoding="utf-8") as f:
        lines = f.read().split("\n")
    start = lines.index(TABLE_HEAD[0])
    end = start
    while end < len(lines) and lines[end].startswith("|"):
        end += 1
    lines[start:end] = rows
    with open(readme, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


def main(src, dst):
    tables = load(src)
    top = axis_max(tables)
    log = top > 8
    def x(v):
        if log:
            v = max(min(v, top), LOG_LOW)
            lo = math.log10(LOG_LOW)
            return LEFT + SCALE_W * (math.log10(v) - lo) / (math.log10(top) - lo)
        return LEFT + SCALE_W * max(min(v, top), 0.0) / top

    out = legend(40)
    y = 68
    for title, rows in tables:
        out.append(f'<text x="10" y="{y + 12}" font-weight="bold">{html.escape(title)}</text>')
        y += 22
        for work, peer, lib_s, peer_s, ratio, goal in rows:
            label = f"{work} / {peer}"
            colour = MET if goal <= 0 or ratio <= goal else MISSED
            out.append(f'<text x="{LEFT - 8}" y="{y + BAR - 4}" text-anchor="end" font-size="11">{html.escape(label)}</text>')
            out.append(f'<rect x="{LEFT}" y="{y}" width="{max(x(ratio) - LEFT, 1):.1f}" height="{BAR}" fill="{colour}"/>')
            beyond = "+" if ratio > top else ""
            out.append(f'<text x="{x(ratio) + 4:.1f}" y="{y + BAR - 4}" font-size="11">{ratio:.2f}x{beyond}</text>')
            if goal > 0:
                gx = x(goal)
                out.append(f'<line x1="{gx:.1f}" y1="{y - 2}" x2="{gx:.1f}" y2="{y + BAR + 2}" stroke="{GOAL}" stroke-width="2"/>')
            y += BAR + GAP
        y += 10
    height = y + 30
    one = x(1.0)
    head = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{WIDTH}" height="{height}" font-family="sans-serif" font-size="12">',
            '<rect width="100%" height="100%" fill="white"/>',
            f'<text x="10" y="22" font-size="15" font-weight="bold">Quorvex benchmarks: library time / peer time'
            f'{" (log scale, cut at " + format(top, "g") + "x; + marks a bar cut there)" if log else ""}</text>',
            f'<line x1="{one:.1f}" y1="56" x2="{one:.1f}" y2="{height - 20}" stroke="{ONE}" stroke-dasharray="4 3"/>',
            f'<text x="{one:.1f}" y="{height - 6}" text-anchor="middle" font-size="11">1.0x</text>']
    with open(dst, "w", encoding="utf-8") as f:
        f.write("\n".join(head + out + ["</svg>\n"]))


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--table":
        table(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 3:
        main(sys.argv[1], sys.argv[2])
    else:
        sys.exit(__doc__)
