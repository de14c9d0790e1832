#!/usr/bin/env python3
"""The check that each source compiles alone, run on a small repository of
its own: which sources --changed compiles after each kind of change, that a
source leaning on a name another header used to bring fails it, and when it
falls back to the whole tree."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(os.path.dirname(HERE), "check-sources-alone.py")

FILES = {
    "a/Name.h": "#pragma once\nstruct Name { int v; };\nstruct Spare { int s; };\n",
    "a/Wrap.h": "#pragma once\n#include \"a/Name.h\"\n",
    "a/User.cpp": "#include \"a/Wrap.h\"\nint f() { Name n{1}; return n.v; }\n",
    "a/Other.cpp": "#include \"a/Name.h\"\nint g() { return 2; }\n",
}


class Repo:
    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="sources-alone-")
        os.makedirs(os.path.join(self.root, "scripts"))
        shutil.copy(SCRIPT, os.path.join(self.root, "scripts"))
        for path, text in FILES.items():
            self.write(path, text)
        self.write(".gitignore", "build/\n")
        self.flags = ["-std=c++20"]
        self.commands()
        self.git("init", "-q")
        self.commit("sources")

    def write(self, path, text):
        full = os.path.join(self.root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as fh:
            fh.write(text)

    def commands(self):
        sources = sorted(p for p in self.files() if p.endswith(".cpp"))
        entries = [{"directory": os.path.join(self.root, "build"), "file": os.path.join(self.root, s),
                    "command": " ".join(["c++", "-I" + self.root, *self.flags, "-o", s + ".o", "-c",
                                         os.path.join(self.root, s)])} for s in sources]
        self.write("build/compile_commands.json", json.dumps(entries))

    def files(self):
        out = []
        for d, _, names in os.walk(self.root):
            if "/.git" in d or "/build" in d:
                continue
            out += [os.path.relpath(os.path.join(d, n), self.root) for n in names]
        return out

    def git(self, *args):
        env = dict(os.environ, GIT_AUTHOR_NAME="t", GIT_AUTHOR_EMAIL="t@t", GIT_COMMITTER_NAME="t",
                   GIT_COMMITTER_EMAIL="t@t")
        return subprocess.run(["git", "-C", self.root, *args], check=True, capture_output=True,
                              text=True, env=env).stdout

    def commit(self, message):
        self.git("add", "-A")
        self.git("commit", "-q", "-m", message)

    def check(self, *args):
        p = subprocess.run([sys.executable, os.path.join(self.root, "scripts", "check-sources-alone.py"),
                            os.path.join(self.root, "build"), "-j", "2", *args],
                           capture_output=True, text=True)
        return p.returncode, p.stdout

    def record(self):
        code, out = self.check("--record")
        assert code == 0, out
        self.commit("marker")


class ChangedSources(unittest.TestCase):
    def setUp(self):
        self.repo = Repo()
        self.repo.record()

    def tearDown(self):
        shutil.rmtree(self.repo.root)

    def test_each_change_compiles_the_sources_it_can_reach(self):
        # (what changes, the sources compiled, whether the check passes)
        name = "#pragma once\nstruct Name { int v; };\n"
        cases = [
            ("nothing", {}, [], True),
            ("a source", {"a/Other.cpp": "int g() { return 3; }\n"}, ["a/Other.cpp"], True),
            ("a header gaining a name", {"a/Name.h": name + "struct Spare { int s; };\nstruct More {};\n"},
             [], True),
            ("a header losing a name nobody uses", {"a/Name.h": name}, [], True),
            ("a header two steps up losing a name a source uses",
             {"a/Name.h": "#pragma once\nstruct Name { int w; };\nstruct Spare { int s; };\n"},
             ["a/User.cpp"], False),
            ("a header dropping the include a source leaned on", {"a/Wrap.h": "#pragma once\n"},
             ["a/User.cpp"], False),
            ("a new source leaning on an include it lacks",
             {"a/New.cpp": "int h() { Name n{1}; return n.v; }\n"}, ["a/New.cpp"], False),
        ]
        for what, edits, compiled, passes in cases:
            with self.subTest(what):
                self.repo.git("checkout", "-q", "--", ".")
                self.repo.git("clean", "-qfd", "a")
                for path, text in edits.items():
                    self.repo.write(path, text)
                self.repo.commands()
                code, out = self.repo.check("--changed")
                total = len([f for f in self.repo.files() if f.endswith(".cpp")])
                self.assertIn(f"{len(compiled)} of {total} sources to compile", out)
                self.assertEqual(code == 0, passes, out)
                for src in compiled:
                    self.assertEqual(f"{src}: does not compile on its own" in out, not passes, out)

    def test_new_compile_flags_compile_every_source_with_them(self):
        self.repo.flags.append("-DKYR_NEW_FLAG=1")
        self.repo.commands()
        code, out = self.repo.check("--changed")
        self.assertEqual(code, 0, out)
        self.assertIn("2 of 2 sources to compile (0 changed, 0 include a file that lost an include or a name "
                      "they use, 2 new compile flags)", out)

    def test_the_whole_tree_without_a_usable_record(self):
        marker = os.path.join(self.repo.root, "scripts", "sources-alone-checked.txt")
        with open(marker, encoding="utf-8") as fh:
            kept = fh.read()
        cases = [
            ("missing", None, "sources-alone-checked.txt is missing"),
            ("garbled", "commit nothing\n", "line 1 is not understood"),
            ("unknown commit", "0" * 40 + " " + "0" * 16 + "\n", "is not in this clone"),
        ]
        for what, text, reason in cases:
            with self.subTest(what):
                if text is None:
                    os.remove(marker)
                else:
                    with open(marker, "w", encoding="utf-8") as fh:
                        fh.write(text)
                code, out = self.repo.check("--changed")
                self.assertEqual(code, 0, out)
                self.assertIn("sources alone: whole tree: ", out)
                self.assertIn(reason, out)
                self.assertIn("2 compiled for syntax", out)
                with open(marker, "w", encoding="utf-8") as fh:
                    fh.write(kept)

    def test_the_nearest_of_several_records_serves(self):
        marker = os.path.join(self.repo.root, "scripts", "sources-alone-checked.txt")
        with open(marker, encoding="utf-8") as fh:
            first = [l for l in fh if not l.startswith("#")]
        self.repo.write("a/Other.cpp", "int g() { return 5; }\n")
        self.repo.commit("other")
        self.repo.record()
        with open(marker, "a", encoding="utf-8") as fh:
            fh.writelines(first)
        code, out = self.repo.check("--changed")
        self.assertEqual(code, 0, out)
        self.assertIn("0 of 2 sources to compile", out)

    def test_a_record_needs_a_working_tree_equal_to_head(self):
        self.repo.write("a/Other.cpp", "int g() { return 4; }\n")
        code, out = self.repo.check("--changed", "--record")
        self.assertEqual(code, 1, out)
        self.assertIn("not recorded, the working tree differs from HEAD (a/Other.cpp", out)
        self.repo.commit("other")
        code, out = self.repo.check("--changed", "--record")
        self.assertEqual(code, 0, out)
        head = self.repo.git("rev-parse", "HEAD").strip()
        self.assertIn(f"recorded {head[:12]}", out)
        self.repo.commit("marker again")
        code, out = self.repo.check("--changed")
        self.assertIn("0 of 2 sources to compile", out)


if __name__ == "__main__":
    unittest.main()
