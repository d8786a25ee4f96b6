#!/usr/bin/env python3
"""Turns a manual page written in a small part of Markdown into a roff manual page.

The source reads well as it is and holds everything the page says; the build makes the
page that `man` shows from it. What the source may hold:

  % NAME(SECTION) SOURCE | MANUAL      the title line, first in the file
  # HEADING                            a section (.SH), ## HEADING a subsection (.SS)
  a paragraph                          lines up to a blank line
  term                                 a tagged paragraph (.TP): the term on one line,
  :   text                             its text on the next lines, starting with ":   "
  - item                               a list item
  ```                                  a block shown as typed (.nf), up to the next ```
  `code` **bold** *italic*             inline marks

Usage: md2man.py SOURCE OUTPUT   (OUTPUT ending in .gz is written gzip-compressed, without a
time stamp, so that two builds of one source give the same bytes)
"""
import gzip
import re
import sys

INLINE = re.compile(r"`([^`]+)`|\*\*([^*]+)\*\*|\*([^*]+)\*")


def escape(text):
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return text


def inline(text):
    out, at = [], 0
    for match in INLINE.finditer(text):
        out.append(escape(text[at:match.start()]))
        code, bold, italic = match.groups()
        if italic is not None:
            out.append("\\fI" + escape(italic) + "\\fR")
        else:
            out.append("\\fB" + escape(code if code is not None else bold) + "\\fR")
        at = match.end()
    out.append(escape(text[at:]))
    line = "".join(out)
    # A line that begins with a dot or an apostrophe would be read as a request.
    if line.startswith((".", "'")):
        line = "\\&" + line
    return line


def convert(source):
    lines = source.split("\n")
    title = re.match(r"^% (\S+)\((\d)\) (.*?) \| (.*)$", lines[0])
    if not title:
        raise SystemExit("md2man: the first line must be '% NAME(SECTION) SOURCE | MANUAL'")
    name, section, origin, manual = title.groups()
    out = ['.TH %s %s "" "%s" "%s"' % (name, section, origin, manual)]
    i, in_block = 1, False
    pending_paragraph = False
    while i < len(lines):
        line = lines[i]
        i += 1
        if in_block:
            if line.strip() == "```":
                out += [".fi", ".RE"]
                in_block = False
            else:
                out.append(escape(line) if line else "")
            continue
        if line.strip() == "```":
            out += [".RS 4", ".nf"]
            in_block = True
            continue
        if not line.strip():
            pending_paragraph = True
            continue
        if line.startswith("## "):
            out.append('.SS "%s"' % line[3:].strip())
            pending_paragraph = False
            continue
        if line.startswith("# "):
            out.append('.SH "%s"' % line[2:].strip())
            pending_paragraph = False
            continue
        if i < len(lines) and lines[i].startswith(":   "):
            out += [".TP", inline(line.strip())]
            while i < len(lines) and (lines[i].startswith(":   ") or lines[i].startswith("    ")):
                out.append(inline(lines[i][4:].strip()))
                i += 1
            pending_paragraph = False
            continue
        if line.startswith("- "):
            out += [".IP \\(bu 2", inline(line[2:].strip())]
            while i < len(lines) and lines[i].startswith("  ") and lines[i].strip():
                out.append(inline(lines[i].strip()))
                i += 1
            pending_paragraph = False
            continue
        if pending_paragraph and out[-1] not in ("",) and not out[-1].startswith((".SH", ".SS")):
            out.append(".PP")
        pending_paragraph = False
        out.append(inline(line.strip()))
    if in_block:
        raise SystemExit("md2man: a ``` block is not closed")
    return "\n".join(out) + "\n"


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__.strip().split("\n")[-3])
    with open(sys.argv[1], encoding="utf-8") as source:
        page = convert(source.read()).encode("utf-8")
    if sys.argv[2].endswith(".gz"):
        with open(sys.argv[2], "wb") as raw:
            with gzip.GzipFile(filename="", mode="wb", fileobj=raw, compresslevel=9, mtime=0) as out:
                out.write(page)
    else:
        with open(sys.argv[2], "wb") as out:
            out.write(page)


if __name__ == "__main__":
    main()
