"""Parses an SVG file written by a picture command and counts what it draws.

Prints "marks=N arrows=M" where marks are the filled point circles (paths
with curve segments outside the glyph definitions) and arrows the item
vector shafts (the stroked paths of width 1.5). Exits 1 when the file is no
well-formed SVG.
"""
import sys
import xml.etree.ElementTree as ET

NS = "{http://www.w3.org/2000/svg}"


def walk(node, inside_defs, out):
    tag = node.tag.replace(NS, "")
    if tag in ("defs", "symbol"):
        inside_defs = True
    if tag == "path" and not inside_defs:
        out.append(node)
    for child in node:
        walk(child, inside_defs, out)


def main():
    try:
        root = ET.parse(sys.argv[1]).getroot()
    except ET.ParseError as e:
        print("parse error:", e)
        return 1
    if root.tag != NS + "svg":
        print("root is", root.tag)
        return 1
    paths = []
    walk(root, False, paths)
    marks = 0
    arrows = 0
    for p in paths:
        style = p.get("style", "")
        d = p.get("d", "")
        if "stroke:none" in style and " C " in d:
            marks += 1
        elif "stroke-width:1.5;" in style:
            arrows += 1
    print("marks=%d arrows=%d" % (marks, arrows))
    return 0


if __name__ == "__main__":
    sys.exit(main())
