"""The command line: --help and --version answer and exit 0 with no display at all, the first of
them on the line wins, and every other argument is ignored as it always was.
Usage: command_line_test.py PROGRAM VERSION"""

import os
import subprocess
import sys
import unittest

PROGRAM, VERSION = sys.argv.pop(1), sys.argv.pop(1)
NO_DISPLAY = "blatherby: no display to show the window on"


def run(args, stdout=subprocess.PIPE):
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY"):
        env.pop(name, None)
    return subprocess.run(
        [PROGRAM, *args], env=env, stdout=stdout, stderr=subprocess.PIPE, text=True, timeout=20
    )


class CommandLine(unittest.TestCase):
    longMessage = False

    def test_help_and_version_answer_without_a_display(self):
        version = f"blatherby {VERSION}\n"
        for args, out in (
            (["--version"], version),
            (["--help"], "help"),
            (["--version", "--help"], version),
            (["--help", "--version"], "help"),
            (["--whatever", "file.txt", "--version"], version),
            (["--help", "--whatever"], "help"),
        ):
            with self.subTest(args=args):
                r = run(args)
                self.assertEqual(
                    (r.returncode, r.stderr),
                    (0, ""),
                    f"expected {args} to exit 0 and say nothing on stderr; status {r.returncode}, "
                    f"stderr {r.stderr[:200]!r}",
                )
                if out == "help":
                    self.assertTrue(
                        r.stdout.startswith("Usage: blatherby ")
                        and "--help" in r.stdout
                        and "--version" in r.stdout,
                        f"expected {args} to print the usage with both options; saw "
                        f"{r.stdout[:300]!r}",
                    )
                else:
                    self.assertEqual(r.stdout, out, f"expected {args} to print {out!r}")

    def test_other_arguments_are_ignored(self):
        for args in ([], ["--whatever"], ["-h"], ["-v"], ["help"], ["--version=2"]):
            with self.subTest(args=args):
                r = run(args)
                self.assertTrue(
                    r.returncode == 1 and r.stderr.startswith(NO_DISPLAY) and r.stdout == "",
                    f"expected {args} to be ignored: the program starts and finds no display "
                    f"(status 1, {NO_DISPLAY!r}); saw status {r.returncode}, stdout "
                    f"{r.stdout[:200]!r}, stderr {r.stderr[:200]!r}",
                )

    def test_an_answer_that_cannot_be_written_is_a_failure(self):
        with open("/dev/full", "w") as full:
            r = run(["--version"], stdout=full)
        self.assertNotEqual(r.returncode, 0, "expected --version into a full device to fail")


if __name__ == "__main__":
    unittest.main(verbosity=2)
