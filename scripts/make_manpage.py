#!/usr/bin/env python3
# Writes a program's manual page from its own --help and --version, and from
# the --help of each of its commands, so that the page says what the program
# says and cannot drift from it. Run by the build:
#   make_manpage.py PROGRAM NAME OUT.1 [SEE_ALSO ...]
import os
import re
import subprocess
import sys

SECTIONS = {
    "Options": "OPTIONS",
    "Positionals": "ARGUMENTS",
    "Subcommands": "COMMANDS",
    "Exit codes": "EXIT STATUS",
    "Files": "FILES",
    "Environment": "ENVIRONMENT",
}
# The order of a manual page's sections; commands get a section of their own.
ORDER = ["ARGUMENTS", "OPTIONS", "COMMANDS", "EXIT STATUS", "FILES", "ENVIRONMENT"]


def run_help(program, words):
    env = {k: v for k, v in os.environ.items() if not k.startswith("ORN62XX_")}
    result = subprocess.run([program, *words, "--help"], capture_output=True, text=True,
                            env=env, check=True)
    return result.stdout


def parse(text):
    """The description, the usage line and the sections (heading, [(name, text)])."""
    lines = text.rstrip("\n").split("\n")
    description, usage, sections = [], "", []
    items = None
    for line in lines:
        if line.startswith("Usage: "):
            usage = line[len("Usage: "):]
            continue
        heading = re.fullmatch(r"([A-Z][A-Za-z ]*):", line)
        if heading:
            items = []
            sections.append((heading.group(1), items))
            continue
        if items is None:
            if line.strip():
                description.append(line.strip())
            continue
        if not line.strip():
            continue
        item = re.fullmatch(r"  (\S(?:.*?\S)?)(?: {2,}(.*))?", line)
        if item and len(line) - len(line.lstrip()) == 2:
            items.append([item.group(1), item.group(2) or ""])
        elif items:
            items[-1][1] = (items[-1][1] + " " + line.strip()).strip()
    return " ".join(description), usage, sections


def text(value):
    value = value.replace("\\", "\\e")
    return "\\&" + value if value[:1] in (".", "'") else value


def literal(value):
    return text(value).replace("-", "\\-")


def item_list(items, out):
    for name, description in items:
        out.append(".TP")
        out.append("\\fB" + literal(name) + "\\fR")
        out.append(text(description))


def command_pages(program, name, words, out):
    """One subsection per command, its own commands after it."""
    description, usage, sections = parse(run_help(program, words))
    out.append('.SS "' + literal(" ".join([name, *words])) + '"')
    out.append(text(description))
    out.append(".PP")
    out.append("\\fB" + literal(usage) + "\\fR")
    subcommands = []
    for heading, items in sections:
        if heading == "Subcommands":
            subcommands = [n for n, _ in items]
            continue
        options = [i for i in items if i[0] != "-h,--help"]
        if options:
            out.append(".PP")
            out.append(text({"Positionals": "Arguments"}.get(heading, heading)) + ":")
            item_list(options, out)
    for sub in subcommands:
        command_pages(program, name, [*words, sub], out)


def main():
    program, name, output, *see_also = sys.argv[1:]
    version = subprocess.run([program, "--version"], capture_output=True, text=True,
                             check=True).stdout.strip()
    description, usage, sections = parse(run_help(program, []))
    summary = re.split(r"[,.:] ", description.split(": ", 1)[-1], maxsplit=1)[0]
    out = [
        '.TH "' + name.upper() + '" "1" "" "' + text(version) + '" "User Commands"',
        ".SH NAME",
        literal(name) + " \\- " + text(summary),
        ".SH SYNOPSIS",
        "\\fB" + literal(usage) + "\\fR",
        ".SH DESCRIPTION",
        text(description),
    ]
    by_title = {SECTIONS.get(h, h.upper()): items for h, items in sections}
    for title in ORDER + [t for t in by_title if t not in ORDER]:
        if title not in by_title:
            continue
        out.append('.SH "' + title + '"')
        if title == "COMMANDS":
            for command, _ in by_title[title]:
                command_pages(program, name, [command], out)
        else:
            item_list(by_title[title], out)
    if see_also:
        out.append(".SH \"SEE ALSO\"")
        out.append(", ".join("\\fB" + literal(page) + "\\fR(1)" for page in see_also))
    with open(output, "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
