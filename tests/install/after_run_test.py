"""The README's install command, as it stands there, on a tree built as scripts/run.sh builds it
(the README says the install starts from that build).
Usage: after_run_test.py SOURCE_DIR VERSION"""

import os
import re
import shlex
import subprocess
import sys
import tempfile
import unittest

SOURCE, VERSION = sys.argv.pop(1), sys.argv.pop(1)


def readme_install_command():
    """The one `cmake --install build-run ...` line of the README, without its sudo."""
    with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
        lines = [
            m.group(1) for m in re.finditer(r"^ {4}(?:sudo )?(cmake --install .*)$", f.read(), re.M)
        ]
    return lines


class InstallAfterRun(unittest.TestCase):
    longMessage = False

    def test_the_readme_install_command_works_on_the_run_build(self):
        commands = readme_install_command()
        self.assertEqual(
            len(commands), 1, f"expected one install command in the README; {commands}"
        )
        args = shlex.split(commands[0])
        self.assertEqual(args[:3], ["cmake", "--install", "build-run"], f"saw {commands[0]}")
        with tempfile.TemporaryDirectory() as d:
            tree, root = os.path.join(d, "build-run"), os.path.join(d, "root")
            built = subprocess.run(
                ["bash", "scripts/run.sh", "--build-only", tree],
                cwd=SOURCE,
                stdout=subprocess.PIPE,
                stderr=subprocess.STDOUT,
                text=True,
            )
            self.assertEqual(
                built.returncode, 0, f"expected run.sh to build; it said:\n{built.stdout}"
            )
            env = dict(os.environ, DESTDIR=root)
            done = subprocess.run(
                [args[0], args[1], tree, *args[3:]],
                cwd=SOURCE,
                env=env,
                stdout=subprocess.PIPE,
                stderr=subprocess.STDOUT,
                text=True,
            )
            self.assertEqual(
                done.returncode, 0, f"expected `{commands[0]}` to work; it said:\n{done.stdout}"
            )
            prefix = args[args.index("--prefix") + 1]
            staged = os.path.join(root, prefix.lstrip("/"))
            for path in (
                "bin/blatherby",
                "share/man/man6/blatherby.6.gz",
                "share/applications/org.blatherby.Blatherby.desktop",
            ):
                self.assertTrue(
                    os.path.exists(os.path.join(staged, path)),
                    f"expected {prefix}/{path} installed",
                )
            version = subprocess.run(
                [os.path.join(staged, "bin/blatherby"), "--version"],
                stdout=subprocess.PIPE,
                text=True,
                timeout=20,
            )
            self.assertEqual(version.stdout, f"blatherby {VERSION}\n")


if __name__ == "__main__":
    unittest.main()
