#!/usr/bin/env python3
"""What touching a header of our own costs, estimated from two builds.

The objects that depend on each header come from a configured, built
folder's dependency log (`ninja -t deps`); each object's compile time comes
from the `.ninja_log` of a cold build (the compiler cache off, so every
object really compiled; see docs/BUILDING.md). A header's cost is the sum of
the compile times of the objects that depend on it, in job-seconds: divided
by the number of jobs it is the wall time of a rebuild with that many jobs
kept busy (links not included).

    python3 scripts/header-cost.py --deps build --times build-cold [--top 10]
        [--header foundation/config/KyrSysInfo.h ...] [--objects HEADER]

--deps    the build folder whose dependency lists count (the tree as it is)
--times   the build folder whose .ninja_log gives each object's time (by
          default the same); an object it never compiled counts 0 s and is
          reported
--top     the N headers of our own that the most objects depend on
--header  these headers as well (paths from the repository root)
--source  the source tree that the dependency lists name (by default this
          one; another checkout's build folder names its own)
--recorded-in  the folder the dependency log was written in, when it was
          copied elsewhere (its relative paths start there)
--from-sources  each object's headers from the include lines of the source
          tree as it is now, starting at the object's own sources in the
          dependency log: the cost of a change before it is built (for the
          unchanged tree it gives exactly what the log gives)
--objects print the objects that depend on one header, one a line (the
          targets of a timed rebuild of only those objects)
"""
import argparse
import re
import os
import subprocess
import sys
from collections import defaultdict


def deps_of(build, recorded_in=None):
    """Object (as ninja names it) -> set of its dependencies (absolute)."""
    out = subprocess.run(['ninja', '-C', build, '-t', 'deps'], check=True,
                         capture_output=True, text=True).stdout
    deps = {}
    current = None
    for line in out.splitlines():
        if not line.strip():
            current = None
            continue
        if not line.startswith(' '):
            name = line.split(':')[0]
            if name.endswith('.o'):
                current = deps.setdefault(name, set())
            else:
                current = None
            continue
        if current is not None:
            current.add(os.path.normpath(os.path.join(recorded_in or os.path.realpath(build), line.strip())))
    return deps


# Given to every test source on the command line, not by an include line.
FORCED = ('platform/testing/QtPrinters.h',)
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def from_sources(deps, root, recorded_root):
    """The same objects, their own headers from the tree's include lines."""
    memo = {}

    def closure(rel):
        if rel in memo:
            return memo[rel]
        memo[rel] = set()
        try:
            with open(os.path.join(root, rel), errors='replace') as f:
                text = f.read()
        except OSError:
            return set()
        found = set()
        for name in INCLUDE.findall(text):
            path = name if os.path.exists(os.path.join(root, name)) else \
                os.path.normpath(os.path.join(os.path.dirname(rel), name))
            if os.path.exists(os.path.join(root, path)):
                found.add(path)
                found |= closure(path)
        memo[rel] = found
        return found

    out = {}
    for obj, ds in deps.items():
        own = {os.path.relpath(d, recorded_root) for d in ds if d.startswith(recorded_root + '/')}
        sources = {d for d in own if d.endswith('.cpp')}
        if not sources:  # moc's objects: as recorded
            out[obj] = {os.path.join(root, d) for d in own}
            continue
        found = set(sources)
        for s in sources:
            found |= closure(s)
        for forced in FORCED:
            if forced in own:
                found |= {forced} | closure(forced)
        out[obj] = {os.path.join(root, d) for d in found}
    return out


def times_of(build):
    """Object -> compile time in seconds (the last entry of each)."""
    times = {}
    with open(os.path.join(build, '.ninja_log')) as log:
        for line in log:
            if line.startswith('#'):
                continue
            parts = line.rstrip('\n').split('\t')
            if len(parts) < 4:
                continue
            start, end, output = int(parts[0]), int(parts[1]), parts[3]
            times[output] = (end - start) / 1000.0
    return times


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--deps', required=True)
    ap.add_argument('--times')
    ap.add_argument('--top', type=int, default=10)
    ap.add_argument('--header', action='append', default=[])
    ap.add_argument('--source')
    ap.add_argument('--recorded-in')
    ap.add_argument('--from-sources', action='store_true')
    ap.add_argument('--objects')
    args = ap.parse_args()
    root = os.path.realpath(args.source or os.path.join(os.path.dirname(__file__), '..'))
    deps = deps_of(args.deps, args.recorded_in)
    times = times_of(args.times or args.deps)
    here = os.path.realpath(os.path.join(os.path.dirname(__file__), '..'))
    if args.from_sources:
        deps = from_sources(deps, here, root)
        root = here
    builds = [os.path.realpath(b) for b in (args.deps, args.times or args.deps)]

    def own(path):
        if not path.startswith(root + '/') or not path.endswith('.h'):
            return None
        if any(path.startswith(b + '/') for b in builds):
            return None
        return os.path.relpath(path, root)

    users = defaultdict(set)
    for obj, ds in deps.items():
        for d in ds:
            h = own(d)
            if h:
                users[h].add(obj)
    if args.objects:
        for obj in sorted(users.get(args.objects, ())):
            print(obj)
        return 0
    total = sum(times.get(o, 0.0) for o in deps)
    print(f'{len(deps)} objects, {total:.0f} job-seconds of compiling in all')
    ranked = sorted(users, key=lambda h: (-len(users[h]), h))[:args.top]
    for h in args.header:
        if h not in ranked:
            ranked.append(h)
    missing = set()
    print(f'{"objects":>7} {"job-s":>7} {"2 jobs":>7} {"3 jobs":>7}  header')
    for h in ranked:
        objs = users.get(h, set())
        missing |= {o for o in objs if o not in times}
        s = sum(times.get(o, 0.0) for o in objs)
        print(f'{len(objs):7d} {s:7.0f} {s / 120:6.1f}m {s / 180:6.1f}m  {h}')
    if missing:
        print(f'{len(missing)} objects without a time: ' + ', '.join(sorted(missing)[:5]),
              file=sys.stderr)
    return 0


if __name__ == '__main__':
    sys.exit(main())
