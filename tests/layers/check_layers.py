#!/usr/bin/env python3
"""The house's floors, checked from the code's own includes.

Every quoted include of a source file must stay on its floor or go below it:
the ground floor (base/) and the contract (contract/) include no subsystem;
a subsystem includes the ground floor, the contract and the other subsystems'
portable headers, never another subsystem's adapters and never the top floor
(component/); the stand-ins and the demo host use only the ground floor and
the contract; the tools that ship (tools/) only the ground floor. Portable
files include no Windows file. Prints each breach as
file:line and exits 1 when there is one.
"""
import pathlib
import re
import sys

SUBSYSTEMS = ("host", "settings", "browser", "dialog")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCES = (".h", ".cpp", ".rc")


def floor_of(path):
    return path.parts[0]


def is_windows_file(path):
    if "win32" in path.parts:
        return True
    return floor_of(path) in ("demo", "langlib", "tools") or (floor_of(path) == "standins" and "dirwalk" not in path.parts[:2])


def allowed(source, target):
    """Why source may not include target, or None when it may."""
    dst = pathlib.PurePosixPath(target)
    src_floor, dst_floor = floor_of(source), floor_of(dst)
    if "win32" in dst.parts and not is_windows_file(source):
        return "a portable file includes a Windows file"
    if "native" in dst.parts and "native" not in source.parts and src_floor != "tests":
        return "only native files include native files"
    if src_floor == "base":
        return None if dst_floor == "base" else "the ground floor includes only itself"
    if src_floor == "contract":
        return None if dst_floor in ("base", "contract") else "the contract includes only the ground floor"
    if src_floor in SUBSYSTEMS:
        if dst_floor in ("base", "contract"):
            return None
        if dst_floor in SUBSYSTEMS:
            adapter = "win32" in dst.parts or "native" in dst.parts
            if adapter and dst_floor != src_floor:
                return "a subsystem includes another subsystem's adapter"
            return None
        return "a subsystem includes " + dst_floor + "/"
    if src_floor == "component":
        return None if dst_floor in ("base", "contract", "component") + SUBSYSTEMS else "the top floor includes " + dst_floor + "/"
    if src_floor == "tools":
        return None if dst_floor in ("base", "tools") else "a tool includes " + dst_floor + "/"
    if src_floor in ("standins", "demo"):
        return None if dst_floor in ("base", "contract", src_floor) else src_floor + "/ includes " + dst_floor + "/"
    return None


def main(root):
    root = pathlib.Path(root)
    breaches = []
    for floor in ("base", "contract", "component", "standins", "demo", "langlib", "tools") + SUBSYSTEMS:
        for file in sorted((root / floor).rglob("*")):
            if file.suffix not in SOURCES or "tests" in file.relative_to(root).parts:
                continue
            source = file.relative_to(root)
            for number, line in enumerate(file.read_text(encoding="utf-8").splitlines(), 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = match.group(1)
                if "/" not in target:
                    # A header of the same folder, or one widl made from the contract.
                    if not is_windows_file(source) and not (file.parent / target).exists():
                        breaches.append(f"{source}:{number}: a portable file includes the generated {target}")
                    continue
                why = allowed(source, target)
                if why:
                    breaches.append(f"{source}:{number}: {why} ({target})")
    for breach in breaches:
        print(breach)
    return 1 if breaches else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
