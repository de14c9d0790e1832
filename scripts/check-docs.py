#!/usr/bin/env python3
"""Keeps the docs true: every path, file, script and code name that README.md,
docs/ and the folders' README.md files name in backticks exists; no table
repeats a row; README.md stays short.

  python3 scripts/check-docs.py        check (CI); prints what is wrong
  python3 scripts/check-docs.py --settings-doc build/root/bin/kyr [--write]
                                        also compare docs/SETTINGS.md with
                                        what the program prints from its
                                        settings declarations (--write: make
                                        the page so)

What counts:
- A backticked token that looks like a repository path (it has a "/" or a
  file extension) must exist as a file or folder of the repository. Paths of
  the working root and the machine (`<root>/...`, `Data/...`, `build/...`,
  `/dev/...`, `$VAR`) are the program's own places at run time and are not
  looked for; a path with a wildcard or a placeholder (`*`, `<name>`) is
  checked up to the wildcard.
- A backticked name of code (a class, function, control or constant: one word
  with a capital or an underscore inside) must occur in the code.
- A table row may appear once in its table.
- Each thing is said once: no run of REPEAT_WORDS words stands in two
  paragraphs (or list items) of these documents, so a paragraph copied with
  a word changed is found as well. Headings, table rows, fenced blocks and
  the folder READMEs' "May include:" line, which states each folder's floors
  in the same words by design, are left out.
- README.md has at most MAX_README_LINES lines.
"""
import fnmatch
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MAX_README_LINES = 130
RUNTIME = ("<root>", "Data/", "build/", "build-asan/", "build-tsan/", "build-fuzz/", "/", "$", "~", "C:", "KYR/", "CMakeCache.txt")
# Files the program makes at run time are named by their kind.
RUNTIME_EXTENSIONS = (".db",)
EXTENSIONS = (".h", ".cpp", ".sh", ".py", ".md", ".txt", ".cmake", ".json", ".in", ".ini", ".INI", ".db", ".csv")
# A run of this many words in two paragraphs says one thing twice; shorter
# runs ("the simulated instrument's link installed as") may well recur.
REPEAT_WORDS = 10
CODE_NAME = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*(::[A-Za-z_][A-Za-z0-9_]*)*$")


def git_files():
    out = subprocess.check_output(["git", "-C", ROOT, "ls-files", "--cached", "--others", "--exclude-standard"], text=True)
    return sorted(set(out.split()))


def docs(files):
    wanted = ["README.md"] + [f for f in files if f.startswith("docs/") and f.endswith(".md")]
    wanted += [f for f in files if f.endswith("/README.md") and not f.startswith("docs/")]
    return [f for f in wanted if os.path.exists(os.path.join(ROOT, f))]


def code_words(files):
    words = set()
    for f in files:
        if not f.endswith((".h", ".cpp", ".cmake", ".txt", ".sh", ".py", ".in", ".ini", ".INI")):
            continue
        try:
            with open(os.path.join(ROOT, f), encoding="utf-8", errors="replace") as fh:
                words.update(re.findall(r"[A-Za-z_][A-Za-z0-9_]*", fh.read()))
        except OSError:
            pass
    return words


def tokens(text):
    # Inline code spans; a fenced block is skipped (commands shown whole).
    text = re.sub(r"```.*?```", "", text, flags=re.S)
    return re.findall(r"`([^`\n]+)`", text)


def path_exists(token, present, folders, names):
    t = token.strip().rstrip(".,:;)")
    for stop in ("*", "<", "{", ".."):
        if stop in t:
            t = t.split(stop)[0]
    t = t.rstrip("/")
    if not t:
        return True
    if t in present or t in folders:
        return True
    # A name without its extension (`platform/net/LineFramer`) names its pair.
    if any(p.startswith(t + ".") for p in present):
        return True
    # A bare file or folder name, as a paragraph about its folder gives it.
    if "/" not in t and t in names:
        return True
    # A path given inside its folder's paragraph (`specimen/Scene.h`).
    if any(p.endswith("/" + t) for p in present) or any(f.endswith("/" + t) for f in folders):
        return True
    # A wildcard names what it matches, by path or by bare name.
    raw = token.strip().rstrip(".,:;)")
    if "*" in raw:
        return any(fnmatch.fnmatch(p, raw) or fnmatch.fnmatch(p, "*/" + raw) for p in present)
    # A path cut at a placeholder names what it starts.
    return t != raw and any(p.startswith(t) for p in present)


def paragraphs(text):
    """The paragraphs and list items of the text, each with its first line
    number, leaving out headings, table rows, fenced blocks and the folder
    READMEs' floor line."""
    out = []
    fenced = False
    block = []

    def flush():
        if block:
            out.append((block[0][0], " ".join(l for _, l in block)))
        block.clear()

    for n, line in enumerate(text.splitlines(), 1):
        stripped = line.strip()
        if stripped.startswith("```"):
            flush()
            fenced = not fenced
            continue
        if fenced or not stripped or stripped.startswith(("#", "|", "May include")):
            flush()
            continue
        if re.match(r"^\s*([-*]|\d+\.)\s", line):
            flush()
        block.append((n, stripped))
    flush()
    return out


def repeats(doc, text, said, faults):
    """Notes each run of REPEAT_WORDS words of the text's paragraphs in said
    (run -> where it first stood) and reports a paragraph that holds a run
    another paragraph already holds, once per pair of paragraphs."""
    reported = set()
    for line, para in paragraphs(text):
        here = f"{doc}:{line}"
        words = re.findall(r"[\w`'\"./<>-]+", para)
        for i in range(len(words) - REPEAT_WORDS + 1):
            run = " ".join(words[i : i + REPEAT_WORDS])
            where = said.setdefault(run, here)
            if where != here and (where, here) not in reported:
                reported.add((where, here))
                faults.append(f"{here}: says again what {where} says: ...{run}...")


def looks_like_path(t):
    return ("/" in t or t.endswith(EXTENSIONS)) and " " not in t and not t.startswith(("-", "http"))


def check(files):
    present = set(files)
    folders = set()
    for f in files:
        parts = f.split("/")
        for i in range(1, len(parts)):
            folders.add("/".join(parts[:i]))
    words = code_words(files)
    names = {os.path.basename(f) for f in present} | {os.path.basename(f) for f in folders}
    faults = []
    said = {}
    for doc in docs(files):
        with open(os.path.join(ROOT, doc), encoding="utf-8") as fh:
            text = fh.read()
        repeats(doc, text, said, faults)
        base = os.path.dirname(doc)
        for token in tokens(text):
            for part in token.split():
                t = part.strip().strip('"').rstrip(".,:;)").lstrip("(")
                if not t or t.startswith(RUNTIME) or t.startswith(".") or t.endswith(RUNTIME_EXTENSIONS):
                    continue
                if looks_like_path(t):
                    ok = path_exists(t, present, folders, names)
                    if not ok and base:
                        ok = path_exists(base + "/" + t, present, folders, names)
                    if not ok:
                        faults.append(f"{doc}: `{token}` names no file or folder of the repository")
                elif len(token.split()) == 1 and CODE_NAME.match(t) and (re.search(r"[a-z][A-Z]|_", t)) and len(t) > 3:
                    last = t.split("::")[-1]
                    # CTest entries and benchmark programs are made from folder names.
                    generated = re.match(r"^\w+_(tests|smoke)$|^bench_\w+$", last)
                    if last not in words and not generated:
                        faults.append(f"{doc}: `{token}` names nothing in the code")
        table = []
        for line in text.splitlines() + [""]:
            if line.startswith("|"):
                if re.match(r"^\|[\s:|-]+\|$", line):
                    continue
                if line in table:
                    faults.append(f"{doc}: a table repeats the row {line[:70]}")
                table.append(line)
            else:
                table = []
    with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as fh:
        n = sum(1 for _ in fh)
    if n > MAX_README_LINES:
        faults.append(f"README.md has {n} lines, more than {MAX_README_LINES}")
    return faults


def settings_doc(program, write):
    """docs/SETTINGS.md is what `kyr --settings-doc` prints from the settings
    declarations; a difference is a fault (or, with write, is written)."""
    printed = subprocess.run([program, "--settings-doc"], capture_output=True, text=True, check=True).stdout
    path = os.path.join(ROOT, "docs", "SETTINGS.md")
    try:
        with open(path, encoding="utf-8") as fh:
            kept = fh.read()
    except OSError:
        kept = ""
    if kept == printed:
        return []
    if write:
        with open(path, "w", encoding="utf-8") as fh:
            fh.write(printed)
        return []
    return [f"docs/SETTINGS.md differs from what `{os.path.basename(program)} --settings-doc` prints from the "
            "settings declarations: run scripts/check-docs.py --settings-doc <program> --write"]


def main():
    args = sys.argv[1:]
    faults = []
    if "--settings-doc" in args:
        faults += settings_doc(args[args.index("--settings-doc") + 1], "--write" in args)
    faults += check(git_files())
    for f in faults:
        print(f)
    print(f"docs check: {len(faults)} fault(s)")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
