"""scripts/release.sh, twice, from two clones of the commit in two different temporary trees, with
another umask, locale, time zone and home the second time and a later clock: the same artefacts,
byte for byte, and a package lintian passes. It releases the commit, so what is not committed is
not in it. Usage: release_test.py SOURCE_DIR VERSION"""

import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

SOURCE, VERSION = sys.argv.pop(1), sys.argv.pop(1)
ARTEFACTS = [
    f"blatherby_{VERSION}_amd64.deb",
    f"blatherby-{VERSION}-windows-x86_64.zip",
    f"blatherby-{VERSION}.tar.gz",
    "SHA256SUMS",
]


def missing_tools():
    tools = ["git", "x86_64-w64-mingw32-g++-posix", "dpkg-shlibdeps", "lintian"]
    return [t for t in tools if not shutil.which(t)]


class Release(unittest.TestCase):
    longMessage = False

    def release(self, tree, umask, env):
        clone = os.path.join(tree, "checkout")
        subprocess.run(["git", "clone", "-q", SOURCE, clone], check=True)
        out = os.path.join(tree, "out")
        r = subprocess.run(
            ["bash", "-c", f"umask {umask:03o} && exec bash scripts/release.sh {shlex.quote(out)}"],
            cwd=clone,
            env=env,
            stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT,
            text=True,
            timeout=1500,
        )
        self.assertEqual(r.returncode, 0, f"expected release.sh to succeed; it said:\n{r.stdout}")
        self.assertEqual(sorted(os.listdir(out)), sorted(ARTEFACTS), f"in {out}")
        return out

    @unittest.skipIf(missing_tools(), f"the release needs {', '.join(missing_tools())}")
    @unittest.skipUnless(os.path.isdir(os.path.join(SOURCE, ".git")), "not a git checkout")
    def test_two_releases_of_the_commit_are_the_same_bytes(self):
        with tempfile.TemporaryDirectory() as d:
            first = self.release(os.path.join(d, "a"), 0o022, dict(os.environ, TZ="UTC"))
            time.sleep(1.1)  # a later second, which no artefact may show
            home = os.path.join(d, "home")
            os.mkdir(home)
            env = dict(os.environ, TZ="Asia/Tokyo", LANG="fr_FR.UTF-8", LC_ALL="fr_FR.UTF-8")
            env["HOME"] = home
            second = self.release(os.path.join(d, "another", "deeper tree"), 0o077, env)
            for name in ARTEFACTS:
                with open(os.path.join(first, name), "rb") as a:
                    with open(os.path.join(second, name), "rb") as b:
                        self.assertTrue(a.read() == b.read(), f"expected {name} the same twice")
            with open(os.path.join(first, "SHA256SUMS")) as f:
                print(f.read(), file=sys.stderr)
            deb = os.path.join(first, ARTEFACTS[0])
            r = subprocess.run(
                ["lintian", "--fail-on", "error,warning", deb],
                capture_output=True,
                text=True,
                timeout=600,
            )
            tags = [line for line in r.stdout.splitlines() if re.match(r"^[EWIPX]: ", line)]
            self.assertEqual(r.returncode, 0, f"expected lintian to pass the release: {tags}")


if __name__ == "__main__":
    unittest.main(verbosity=2)
