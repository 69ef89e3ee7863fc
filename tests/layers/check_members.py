#!/usr/bin/env python3
"""One naming convention for members: an object's data members are m_Name
(module-wide values g_name); a trailing underscore is the other convention
this house gave up. Prints each identifier of that form as file:line and
exits 1 when there is one. String literals are not code and are left alone."""
import pathlib
import re
import sys

FOLDERS = ("base", "contract", "host", "settings", "browser", "dialog", "component", "standins", "demo", "tests",
           "bench")
TOKENS = re.compile(r'//[^\n]*|/\*.*?\*/|L?"(?:\\.|[^"\\])*"|L?\'(?:\\.|[^\'\\])\'', re.S)
TRAILING = re.compile(r"\b[a-z][A-Za-z0-9]*_\b")


def main(root):
    root = pathlib.Path(root)
    found = []
    for folder in FOLDERS:
        for file in sorted((root / folder).rglob("*")):
            if file.suffix not in (".h", ".cpp"):
                continue
            text = TOKENS.sub(lambda m: "\n" * m.group(0).count("\n"), file.read_text(encoding="utf-8"))
            for number, line in enumerate(text.splitlines(), 1):
                for name in TRAILING.findall(line):
                    found.append(f"{file.relative_to(root)}:{number}: {name} (members are m_Name)")
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
