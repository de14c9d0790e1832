#!/usr/bin/env python3
"""Checks that every source compiles on its own: it includes what it uses,
and does not lean on a neighbour of its unity batch to declare a name. Each
translation unit of a build folder configured without unity batches
(-DKYR_UNITY=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON) is compiled for syntax
only (-fsyntax-only), in parallel; nothing is written.

  python3 scripts/check-sources-alone.py BUILD-DIR [-j N] [--only REGEX]
                                         [--sample N]

BUILD-DIR   a build folder configured as above (its compile_commands.json)
-j N        parallel compilers (default: the cores this process may use)
--only R    only the sources whose path matches the regular expression
--sample N  every N-th source only, to estimate the whole run's cost

Prints each source that fails with its first errors, then the count and the
CPU seconds the compilers took.
"""
import json
import os
import re
import resource
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor, as_completed

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def commands(build, only, sample):
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as fh:
        entries = json.load(fh)
    seen = set()
    out = []
    for e in entries:
        src = os.path.relpath(e["file"], ROOT)
        # Generated sources (moc, autogen) are not ours to check.
        if src.startswith("..") or src in seen or "_autogen" in src or src.startswith(("build", "cmake/")):
            continue
        if only and not re.search(only, src):
            continue
        seen.add(src)
        args = shlex.split(e["command"]) if "command" in e else list(e["arguments"])
        kept = []
        skip = False
        for a in args:
            if skip:
                skip = False
                continue
            if a in ("-o", "-MF", "-MT"):
                skip = True
                continue
            if a in ("-c", "-MD") or a.startswith("-g") or a.startswith("-O"):
                continue
            kept.append(a)
        kept.append("-fsyntax-only")
        out.append((src, kept, e.get("directory", build)))
    out.sort()
    if sample and sample > 1:
        out = out[::sample]
    return out


def run(item):
    src, args, cwd = item
    p = subprocess.run(args, cwd=cwd, capture_output=True, text=True)
    return src, p.returncode, p.stderr


def main():
    argv = sys.argv[1:]
    if not argv or argv[0].startswith("-"):
        print(__doc__)
        return 2
    build = argv[0]
    jobs = len(os.sched_getaffinity(0))
    only = None
    sample = 0
    if "-j" in argv:
        jobs = int(argv[argv.index("-j") + 1])
    if "--only" in argv:
        only = argv[argv.index("--only") + 1]
    if "--sample" in argv:
        sample = int(argv[argv.index("--sample") + 1])
    items = commands(build, only, sample)
    failed = []
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        for done in as_completed([pool.submit(run, item) for item in items]):
            src, code, err = done.result()
            if code != 0:
                failed.append(src)
                errors = [l for l in err.splitlines() if "error" in l][:5]
                print(f"{src}: does not compile on its own")
                for line in errors:
                    print("    " + line)
                sys.stdout.flush()
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    print(f"sources alone: {len(items)} compiled for syntax, {len(failed)} failed, "
          f"{usage.ru_utime + usage.ru_stime:.0f} CPU s")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
