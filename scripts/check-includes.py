#!/usr/bin/env python3
"""Keeps the floors: lists every include that runs upward between folders and
fails when one is not in the committed allowance (or an allowance line no
longer exists, so the list only shrinks).

The floors are read from docs/DEVELOPING.md, from the line that starts with
"Floors (bottom to top):". A folder may include its own floor and those below
it. Tests, benchmarks, fuzz harnesses and tools sit above every floor.

  python3 scripts/check-includes.py            check (CI)
  python3 scripts/check-includes.py --list     print today's upward includes
                                               in the allowance's format
  python3 scripts/check-includes.py --circle   also report the largest include
                                               circle (files that reach each
                                               other through includes)
"""
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ALLOWANCE = os.path.join(ROOT, "scripts", "include-allowance.txt")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
ABOVE_ALL = ("bench/", "tools/", "fuzz/", "cmake/")


def floors():
    with open(os.path.join(ROOT, "docs", "DEVELOPING.md"), encoding="utf-8") as f:
        for line in f:
            if line.startswith("Floors (bottom to top):"):
                names = line.split(":", 1)[1].replace("`", "").strip().rstrip(".")
                return [n.strip() for n in names.split("<")]
    sys.exit("check-includes: docs/DEVELOPING.md has no 'Floors (bottom to top):' line")


def sources():
    out = subprocess.check_output(["git", "-C", ROOT, "ls-files", "*.cpp", "*.h"], text=True)
    return [f for f in out.split() if "/tests/" not in f and not f.startswith(ABOVE_ALL)]


def includes(path):
    with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as f:
        for line in f:
            m = INCLUDE.match(line)
            if m:
                yield m.group(1)


def upward(order, files):
    rank = {name: i for i, name in enumerate(order)}
    found = []
    for f in files:
        a = f.split("/")[0]
        if a not in rank:
            continue
        for inc in includes(f):
            b = inc.split("/")[0]
            if b in rank and rank[b] > rank[a]:
                found.append(f"{f} -> {inc}")
    return sorted(set(found))


def allowance():
    allowed = {}
    if not os.path.exists(ALLOWANCE):
        return allowed
    with open(ALLOWANCE, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            entry, _, reason = line.partition("#")
            if not reason.strip():
                sys.exit(f"check-includes: {ALLOWANCE}:{n} gives no reason")
            allowed[entry.strip()] = reason.strip()
    return allowed


def largest_circle(files):
    # Tarjan's strongly connected components over units: a header and its
    # source file are one unit, as a reader sees them.
    present = set(files)
    graph = {}
    for f in files:
        unit = os.path.splitext(f)[0]
        graph.setdefault(unit, [])
        graph[unit] += [os.path.splitext(i)[0] for i in includes(f) if i in present]
    files = list(graph)
    index, low, stack, on, best = {}, {}, [], set(), []
    counter = [0]
    sys.setrecursionlimit(100000)

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on.add(v)
        for w in graph[v]:
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            comp = []
            while True:
                w = stack.pop()
                on.discard(w)
                comp.append(w)
                if w == v:
                    break
            if len(comp) > len(best):
                best[:] = comp

    for v in files:
        if v not in index:
            visit(v)
    return best


def main():
    order = floors()
    files = sources()
    found = upward(order, files)
    if "--list" in sys.argv:
        print("\n".join(found))
        return 0
    allowed = allowance()
    new = [e for e in found if e not in allowed]
    gone = [e for e in allowed if e not in found]
    pairs = {}
    for e in found:
        f, inc = e.split(" -> ")
        key = (f.split("/")[0], inc.split("/")[0])
        pairs[key] = pairs.get(key, 0) + 1
    print(f"floors: {' < '.join(order)}")
    print(f"upward include lines: {len(found)} (allowance {len(allowed)}) across {len(pairs)} folder pairs")
    if "--circle" in sys.argv:
        circle = largest_circle(files)
        print(f"largest include circle: {len(circle)} units (header and source)")
    for e in new:
        print(f"not allowed: {e}")
    for e in gone:
        print(f"allowance line no longer needed (remove it): {e}")
    return 1 if new or gone else 0


if __name__ == "__main__":
    sys.exit(main())
