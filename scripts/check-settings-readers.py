#!/usr/bin/env python3
"""Keeps the settings read through their declarations: a value of a settings
file is read by `ReadSetting` (platform/base/SettingsReader.h), which knows
the key's type, default and range, never by IniFile's own readers. This lists
the sources that still call those readers, with the number of calls, and fails
when one is not in the committed allowance or calls them more often than it
says, and when a line of the allowance is no longer needed or names more
calls than the source makes: the list only shrinks.

  python3 scripts/check-settings-readers.py          check (CI)
  python3 scripts/check-settings-readers.py --list   print today's callers in
                                                     the allowance's format
"""
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ALLOWANCE = os.path.join(ROOT, "scripts", "settings-reader-allowance.txt")
READER = re.compile(r"\b(ReadString|ReadInteger|ReadFloat|ReadBool|ReadStringWriteDefault|ReadSectionValues)\s*\(")
# The readers themselves, and what sits above the program.
OWN = ("platform/base/IniFile.h", "platform/base/IniFile.cpp", "platform/base/SettingsReader.cpp")
ABOVE_ALL = ("bench/", "tools/", "fuzz/", "cmake/")


def sources():
    out = subprocess.check_output(
        ["git", "-C", ROOT, "ls-files", "--cached", "--others", "--exclude-standard", "*.cpp", "*.h"], text=True)
    return sorted(f for f in set(out.split())
                  if "/tests/" not in f and not f.startswith(ABOVE_ALL) and f not in OWN
                  and os.path.exists(os.path.join(ROOT, f)))


def calls(path):
    with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as fh:
        text = fh.read()
    # Comments name the readers without calling them.
    text = re.sub(r"//[^\n]*", "", text)
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    return len(READER.findall(text))


def today():
    found = {}
    for f in sources():
        n = calls(f)
        if n:
            found[f] = n
    return found


def allowance():
    allowed = {}
    with open(ALLOWANCE, encoding="utf-8") as fh:
        for line in fh:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            path, n = line.rsplit(None, 1)
            allowed[path] = int(n)
    return allowed


def main():
    found = today()
    if "--list" in sys.argv[1:]:
        for f, n in found.items():
            print(f"{f} {n}")
        return 0
    allowed = allowance()
    faults = []
    for f, n in found.items():
        if f not in allowed:
            faults.append(f"{f}: {n} call(s) of IniFile's own readers; read the keys through ReadSetting "
                          "(platform/base/SettingsReader.h) and a declaration")
        elif n > allowed[f]:
            faults.append(f"{f}: {n} calls of IniFile's own readers, the allowance has {allowed[f]}")
    for f, n in allowed.items():
        if f not in found:
            faults.append(f"{f}: no longer calls IniFile's readers: remove its line from "
                          "scripts/settings-reader-allowance.txt")
        elif found[f] < n:
            faults.append(f"{f}: now {found[f]} calls, the allowance says {n}: lower its line")
    for fault in faults:
        print(fault)
    print(f"settings readers: {len(found)} source(s) still read by hand, {len(faults)} fault(s)")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
