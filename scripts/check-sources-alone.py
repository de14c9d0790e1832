#!/usr/bin/env python3
"""Checks that every source compiles on its own: it includes what it uses,
and does not lean on a neighbour of its unity batch to declare a name. Each
translation unit of a build folder configured without unity batches
(-DKYR_UNITY=OFF -DKYR_PCH=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON) is
compiled for syntax only (-fsyntax-only), in parallel; nothing is written.

  python3 scripts/check-sources-alone.py BUILD-DIR [-j N] [--only REGEX]
                                         [--sample N] [--changed] [--record]
                                         [--list]

BUILD-DIR   a build folder configured as above (its compile_commands.json)
-j N        parallel compilers (default: the cores this process may use)
--only R    only the sources whose path matches the regular expression
--sample N  every N-th source only, to estimate the whole run's cost
--changed   only the sources that may have changed since the nearest commit
            in scripts/sources-alone-checked.txt, at which every source was
            known to compile alone: the sources changed since; those that
            include (directly, through other headers or as a forced
            -include) a file that lost an include line since, or was
            deleted; those that include a file that lost a name (an
            identifier outside comments and strings) and include or are a
            file that names it; and those whose compile flags (with the
            compiler's and Qt's versions) that commit did not have. The whole
            tree when no recorded commit serves: the file is missing or
            unreadable, or each commit is not in the history of HEAD or is
            more than MAX_AGE_DAYS days older than HEAD (commit dates), so
            that changes outside the tree are met in time.
--record    after a check of everything that needed checking (the whole tree
            or --changed) has passed on a working tree equal to HEAD, write
            HEAD and the compile-flag sets of its sources to
            scripts/sources-alone-checked.txt (commit that file).
--list      print the sources that would be compiled, compile nothing

A source that has not changed, whose flags are those of the recorded check
and whose included files lost no include and no name it uses compiles
alone as it did then: a name it used can only have gone with an include
line or with that name's own text, and what a file gains cannot make an
includer need more.

Prints what it compiles and why, each source that fails with its first
errors, then the count and the CPU seconds the compilers took.
"""
import datetime
import hashlib
import json
import os
import re
import resource
import shlex
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor, as_completed

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MARKER_NAME = os.path.join("scripts", "sources-alone-checked.txt")
MAX_AGE_DAYS = 14
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
ANY_INCLUDE = re.compile(r'^\s*#\s*include\s*([<"][^>"]+[>"])', re.M)
IDENT = re.compile(r"[A-Za-z_]\w*")
KEYWORDS = set("""
    alignas alignof and and_eq asm auto bitand bitor bool break case catch char
    char8_t char16_t char32_t class compl concept const consteval constexpr
    constinit const_cast continue co_await co_return co_yield decltype default
    define defined delete do double dynamic_cast elif else endif enum explicit
    export extern false final float for friend goto if ifdef ifndef include
    inline int long mutable namespace new noexcept not not_eq nullptr operator
    or or_eq override pragma private protected public register
    reinterpret_cast requires return short signed sizeof static static_assert
    static_cast struct switch template this thread_local throw true try typedef
    typeid typename undef union unsigned using virtual void volatile wchar_t
    while xor xor_eq""".split())
SCANNED = (".cpp", ".h", ".hpp", ".cxx", ".cc", ".inc", ".ipp")


def git(*args, check=True):
    p = subprocess.run(["git", "-C", ROOT, *args], capture_output=True, text=True)
    if check and p.returncode != 0:
        raise RuntimeError(f"git {' '.join(args)}: {p.stderr.strip()}")
    return p


def system_id(compilers, dirs):
    """What the compile depends on outside the tree and the flags: the
    compiler's version and Qt's."""
    parts = []
    for c in sorted(compilers):
        p = subprocess.run([c, "--version"], capture_output=True, text=True)
        parts.append(p.stdout.splitlines()[0] if p.stdout else c)
    for d in sorted(dirs):
        path = os.path.join(d, "qtcoreversion.h")
        if os.path.isfile(path):
            with open(path, encoding="utf-8", errors="replace") as fh:
                parts.append(fh.read())
    return "\n".join(parts)


def commands(build, only=None, sample=0):
    """The translation units of the build folder: (source, arguments,
    folder, flag set, forced includes), sorted by source."""
    build = os.path.abspath(build)
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as fh:
        entries = json.load(fh)
    seen = set()
    raw = []
    for e in entries:
        src = os.path.relpath(e["file"], ROOT)
        # Generated sources (moc, autogen) are not ours to check.
        if src.startswith("..") or src in seen or "_autogen" in src or src.startswith(("build", "cmake/")):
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
        raw.append((src, kept, e.get("directory", build), e["file"]))
    compilers = {k[0] for _, k, _, _ in raw}
    dirs = set()
    for _, k, _, _ in raw:
        for i, a in enumerate(k[:-1]):
            if a in ("-I", "-isystem"):
                dirs.add(os.path.join(k[i + 1], "QtCore"))
            elif a.startswith("-I") or a.startswith("-isystem"):
                d = a[2:] if a.startswith("-I") else a[len("-isystem"):]
                dirs.add(os.path.join(d, "QtCore"))
    sysid = system_id(compilers, dirs)
    units = []
    for src, kept, cwd, path in raw:
        flags = []
        forced = []
        for i, a in enumerate(kept):
            if os.path.abspath(os.path.join(cwd, a)) == os.path.abspath(os.path.join(cwd, path)):
                continue
            if i > 0 and kept[i - 1] == "-include":
                full = os.path.abspath(os.path.join(cwd, a))
                rel = os.path.relpath(full, ROOT)
                if not rel.startswith(".."):
                    forced.append(rel)
            flags.append(a.replace(build, "<build>").replace(ROOT, "<root>"))
        flagset = hashlib.sha1((sysid + "\0" + "\0".join(flags)).encode()).hexdigest()[:16]
        units.append((src, kept, cwd, flagset, forced))
    units.sort()
    if only:
        units = [u for u in units if re.search(only, u[0])]
    if sample and sample > 1:
        units = units[::sample]
    return units


def tree_files():
    out = git("ls-files", "--cached", "--others", "--exclude-standard").stdout
    return {f for f in out.splitlines() if f.endswith(SCANNED)}


def read_text(path):
    try:
        with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as fh:
            return fh.read()
    except OSError:
        return None


def include_graph(files, units):
    """Each file's quoted includes (the file found in its own folder first,
    then from the root, or every place it could have meant when none
    exists), and each source's forced includes."""
    graph = {}
    for f in files:
        found = set()
        for line in (read_text(f) or "").splitlines():
            m = INCLUDE.match(line)
            if not m:
                continue
            inc = m.group(1)
            near = os.path.normpath(os.path.join(os.path.dirname(f), inc))
            top = os.path.normpath(inc)
            if near in files:
                found.add(near)
            elif top in files:
                found.add(top)
            else:
                found.update((near, top))
        graph[f] = found
    for u in units:
        graph.setdefault(u[0], set()).update(u[4])
    return graph


def reached(start, graph):
    """The files given and every file that includes one of them, directly or
    through others."""
    users = {}
    for f, found in graph.items():
        for n in found:
            users.setdefault(n, set()).add(f)
    seen = set(start)
    todo = list(start)
    while todo:
        n = todo.pop()
        for f in users.get(n, ()):
            if f not in seen:
                seen.add(f)
                todo.append(f)
    return seen


def names(text):
    """The identifiers of a text outside comments and string literals, the
    language's keywords left out."""
    text = re.sub(r"//[^\n]*|/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r'"(?:\\.|[^"\\\n])*"', '""', text)
    return set(IDENT.findall(text)) - KEYWORDS


def losses(commit, changed):
    """What each changed file that others may include lost since the commit:
    None for all of it (deleted, or an include line gone), else the names it
    no longer holds. Files that lost nothing are left out."""
    out = {}
    for f in sorted(changed):
        if not f.endswith(SCANNED):
            continue
        p = git("show", f"{commit}:{f}", check=False)
        if p.returncode != 0:
            continue  # new since the commit: nothing lost
        new = read_text(f)
        if new is None or set(ANY_INCLUDE.findall(p.stdout)) - set(ANY_INCLUDE.findall(new)):
            out[f] = None
            continue
        lost = names(p.stdout) - names(new)
        if lost:
            out[f] = lost
    return out


def read_marker(path):
    """The recorded checks as (commit, flag sets), or the reason there is
    none."""
    if not os.path.exists(path):
        return [], f"{MARKER_NAME} is missing"
    records = []
    try:
        with open(path, encoding="utf-8") as fh:
            for n, line in enumerate(fh, 1):
                line = line.strip()
                if not line or line.startswith("#"):
                    continue
                m = re.fullmatch(r"([0-9a-f]{40}) ([0-9a-f]{16}(?:,[0-9a-f]{16})*)", line)
                if not m:
                    return [], f"{MARKER_NAME} line {n} is not understood: {line[:60]!r}"
                records.append((m.group(1), set(m.group(2).split(","))))
    except (OSError, UnicodeDecodeError) as exc:
        return [], f"{MARKER_NAME} cannot be read: {exc}"
    if not records:
        return [], f"{MARKER_NAME} records no check"
    return records, None


def nearest_record(records):
    """The recorded check nearest to HEAD in its history, or the reason none
    serves."""
    best = None
    why = None
    now = int(git("show", "-s", "--format=%ct", "HEAD").stdout.strip())
    for commit, flagsets in records:
        if git("cat-file", "-e", commit + "^{commit}", check=False).returncode != 0:
            why = f"the recorded commit {commit[:12]} is not in this clone"
            continue
        if git("merge-base", "--is-ancestor", commit, "HEAD", check=False).returncode != 0:
            why = f"the recorded commit {commit[:12]} is not in the history of HEAD"
            continue
        then = int(git("show", "-s", "--format=%ct", commit).stdout.strip())
        if (now - then) / 86400 > MAX_AGE_DAYS:
            why = (f"the recorded commit {commit[:12]} is {(now - then) / 86400:.0f} days older than HEAD "
                   f"(at most {MAX_AGE_DAYS})")
            continue
        distance = int(git("rev-list", "--count", f"{commit}..HEAD").stdout.strip())
        if best is None or distance < best[0]:
            best = (distance, commit, flagsets, then)
    if best is None:
        return None, why
    return best[1:], None


def plan_changed(units, marker_path):
    """The units --changed compiles, and a line saying why."""
    records, why = read_marker(marker_path)
    record = None
    if records:
        record, why = nearest_record(records)
    if record is None:
        return units, f"whole tree: {why}"
    commit, flagsets, then = record
    changed = set(git("diff", "--name-only", "--no-renames", commit, "--").stdout.splitlines())
    changed |= set(git("ls-files", "--others", "--exclude-standard").stdout.splitlines())
    graph = include_graph(tree_files(), units)
    # A source that did not change compiles as it did at the recorded check
    # unless a file it includes lost an include line or a name it uses.
    hit = set()
    lost = losses(commit, changed)
    whole = {f for f, n in lost.items() if n is None}
    hit |= reached(whole, graph)
    named = {f: n for f, n in lost.items() if n is not None}
    if named:
        # Every file that names what was lost, wherever it stands: a header
        # that uses a name it does not include itself counts too.
        said = {f: names(read_text(f) or "") for f in graph}
        for f, held in named.items():
            hit |= reached({f}, graph) & reached({g for g, n in said.items() if n & held}, graph)
    picked = []
    counts = {"changed": 0, "include a file that lost an include or a name they use": 0,
              "new compile flags": 0}
    for u in units:
        src, _, _, flagset, _ = u
        if src in changed:
            counts["changed"] += 1
        elif src in hit:
            counts["include a file that lost an include or a name they use"] += 1
        elif flagset not in flagsets:
            counts["new compile flags"] += 1
        else:
            continue
        picked.append(u)
    when = datetime.datetime.fromtimestamp(then, datetime.timezone.utc).strftime("%Y-%m-%d %H:%M")
    detail = ", ".join(f"{n} {k}" for k, n in counts.items())
    return picked, (f"changed since the check recorded at {commit[:12]} ({when} UTC): {len(changed)} files, "
                    f"{len(lost)} of them lost an include or a name; "
                    f"{len(picked)} of {len(units)} sources to compile ({detail})")


def write_marker(path, units):
    head = git("rev-parse", "HEAD").stdout.strip()
    lines = ["# Commits at which every source was known to compile on its own, each",
             "# with the compile-flag sets its sources had. Written by",
             "# scripts/check-sources-alone.py --record after a passing check; a merge",
             "# keeps the lines of both sides (.gitattributes), the nearest serves.",
             f"{head} {','.join(sorted({u[3] for u in units}))}"]
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as fh:
        fh.write("\n".join(lines) + "\n")
        fh.flush()
        os.fsync(fh.fileno())
    os.replace(tmp, path)
    return head


def run(item):
    src, args, cwd = item[:3]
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
    changed = "--changed" in argv
    record = "--record" in argv
    marker = os.path.join(ROOT, MARKER_NAME)
    if record and (only or sample):
        print("check-sources-alone: --record needs every source checked (no --only, no --sample)")
        return 2
    everything = commands(build)
    items = commands(build, only, sample) if (only or sample) else everything
    what = f"{len(items)} sources" + (f" matching {only!r}" if only else "") + \
        (f", every {sample}th" if sample else "")
    if changed:
        items, what = plan_changed(items, marker)
    print(f"sources alone: {what}")
    if "--list" in argv:
        for item in items:
            print(item[0])
        return 0
    sys.stdout.flush()
    start = time.monotonic()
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
          f"{usage.ru_utime + usage.ru_stime:.0f} CPU s, {time.monotonic() - start:.0f} s wall at -j {jobs}")
    if failed:
        return 1
    if record:
        dirty = [l for l in git("status", "--porcelain", "--untracked-files=normal").stdout.splitlines()
                 if l[3:] != MARKER_NAME]
        if dirty:
            print(f"sources alone: not recorded, the working tree differs from HEAD ({dirty[0][3:]} ...)")
            return 1
        head = write_marker(marker, everything)
        print(f"sources alone: recorded {head[:12]} in {os.path.relpath(marker, ROOT)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
