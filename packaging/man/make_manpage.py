#!/usr/bin/env python3
"""Writes a program's man page from what the program itself says.

The OPTIONS come from `PROGRAM --help` (the window) and HEADLESS OPTIONS from
`PROGRAM --headless --help`, so a new option is in the page at the next build. The
prose is roff written by hand: the program's own page (DESCRIPTION first, its other
sections after the options) and the headless contract shared by every tool.

A program's page may start with these comment lines:
  .\\" summary: TEXT        the NAME line (default: the first line of --help)
  .\\" window-help: none    the program has no window --help to read
"""
import argparse
import gzip
import os
import re
import subprocess
import sys
import tempfile

HELP_TIMEOUT_S = 20


def run_help(program, args):
    """The text a help option prints, with Qt kept away from any display and settings."""
    with tempfile.TemporaryDirectory() as home:
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", HOME=home, XDG_CONFIG_HOME=home,
                   XDG_RUNTIME_DIR=home)
        try:
            done = subprocess.run([program] + args, env=env, capture_output=True, text=True,
                                  timeout=HELP_TIMEOUT_S)
        except subprocess.TimeoutExpired:
            sys.exit(f"{program} {' '.join(args)}: no answer within {HELP_TIMEOUT_S} s "
                     "(does it open a window instead of printing its help?)")
    if done.returncode != 0:
        sys.exit(f"{program} {' '.join(args)}: exit status {done.returncode}\n{done.stderr}")
    return done.stdout


def parse_qt_help(text):
    """(description lines, [(option names, description)]) of QCommandLineParser's help;
    None when the text is not in that form."""
    lines = text.splitlines()
    if not lines or not lines[0].startswith("Usage:"):
        return None
    description = []
    i = 1
    while i < len(lines) and lines[i].strip() and not lines[i].startswith("Options:"):
        description.append(lines[i].strip())
        i += 1
    options = []
    for line in lines[i:]:
        if line.startswith("  -"):
            names, _, rest = line.strip().partition("  ")
            options.append([names.strip(), rest.strip()])
        elif line.startswith("   ") and options:
            options[-1][1] = (options[-1][1] + " " + line.strip()).strip()
    # Qt's own options are not the tool's.
    options = [o for o in options if not o[0].startswith("--help-all")]
    return description, options


def roff_text(text):
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return "\\&" + text if text.startswith((".", "'")) else text


def roff_option(names, description):
    # -h, --help / --port <PATH>: names bold, arguments in italics.
    names = re.sub(r"<([^>]+)>", r"\\fI\1\\fR", roff_text(names))
    names = re.sub(r"(\\-\\-?[A-Za-z0-9][\\A-Za-z0-9-]*)", r"\\fB\1\\fR", names)
    return f".TP\n{names}\n{roff_text(description)}\n"


def options_section(title, text):
    parsed = parse_qt_help(text)
    out = f".SH {title}\n"
    if parsed is None:
        # Not Qt's form: shown as the program prints it.
        out += ".nf\n" + "\n".join(roff_text(l) for l in text.rstrip().splitlines()) + "\n.fi\n"
        return out
    for names, description in parsed[1]:
        out += roff_option(names, description)
    return out


def split_sections(roff):
    """The comment header lines of a page, and its sections: DESCRIPTION, OPTIONS (for a
    program without a window --help) and the rest, each as roff."""
    header = {}
    sections = {"DESCRIPTION": "", "OPTIONS": "", "rest": ""}
    current = None
    for line in roff.splitlines(keepends=True):
        m = re.match(r'^\.\\" ([a-z-]+): (.*)$', line)
        if m and current is None:
            header[m.group(1)] = m.group(2).strip()
            continue
        if line.startswith(".SH "):
            title = line[4:].strip()
            current = title if title in ("DESCRIPTION", "OPTIONS") else "rest"
        if current is not None:
            sections[current] += line
    return header, sections


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--program", required=True, help="the built program")
    ap.add_argument("--name", required=True, help="its installed name")
    ap.add_argument("--version", required=True)
    ap.add_argument("--date", required=True)
    ap.add_argument("--page", help="the program's own roff (optional)")
    ap.add_argument("--headless", help="the headless contract's roff; the program has --headless")
    ap.add_argument("--see-also", default="")
    ap.add_argument("--out", required=True)
    a = ap.parse_args()

    own = open(a.page, encoding="utf-8").read() if a.page else ""
    header, sections = split_sections(own)
    description, rest = sections["DESCRIPTION"], sections["rest"]

    window_help = None if header.get("window-help") == "none" else run_help(a.program, ["--help"])
    headless_help = run_help(a.program, ["--headless", "--help"]) if a.headless else None

    summary = header.get("summary")
    if not summary:
        parsed = parse_qt_help(window_help or headless_help or "")
        summary = parsed[0][0] if parsed and parsed[0] else a.name
    if not description:
        description = f".SH DESCRIPTION\n{roff_text(summary)}.\n"

    page = [f'.TH {a.name.upper()} 1 "{a.date}" "Busbench {a.version}" "Busbench"\n',
            f".SH NAME\n{a.name} \\- {roff_text(summary)}\n",
            ".SH SYNOPSIS\n"]
    has_window = window_help is not None or bool(sections["OPTIONS"])
    if has_window:
        page.append(f".B {a.name}\n[\\fIoptions\\fR]\n")
    if headless_help is not None:
        page.append((".br\n" if has_window else "") +
                    f".B {a.name} \\-\\-headless\n[\\fIoptions\\fR]\n")
    page.append(description)
    if window_help is not None:
        page.append(options_section("OPTIONS", window_help))
    page.append(sections["OPTIONS"])
    if headless_help is not None:
        page.append(options_section("HEADLESS OPTIONS", headless_help))
        page.append(open(a.headless, encoding="utf-8").read())
    page.append(rest)
    see_also = [s for s in a.see_also.split(",") if s and s != a.name]
    if see_also:
        page.append(".SH SEE ALSO\n" + ",\n".join(f".BR {s} (1)" for s in see_also) + "\n")

    text = "".join(page).encode("utf-8")
    if a.out.endswith(".gz"):
        # No name and no time in the gzip header: the same page gives the same bytes.
        with open(a.out, "wb") as raw, gzip.GzipFile(filename="", mode="wb", compresslevel=9,
                                                       fileobj=raw, mtime=0) as f:
            f.write(text)
    else:
        with open(a.out, "wb") as f:
            f.write(text)


if __name__ == "__main__":
    main()
