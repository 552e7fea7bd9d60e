"""The executable is hardened as Debian builds its packages, as readelf shows it: a
position-independent executable, relocations read-only and bound at start (RELRO, BIND_NOW), a
stack protector, and fortified calls. Usage: hardening_test.py PROGRAM"""

import re
import subprocess
import sys
import unittest

PROGRAM = sys.argv.pop(1)


def readelf(*args):
    r = subprocess.run(
        ["readelf", "-W", *args, PROGRAM], capture_output=True, text=True, timeout=60
    )
    if r.returncode != 0:
        raise RuntimeError(f"readelf {' '.join(args)} {PROGRAM}: {r.stderr}")
    return r.stdout


class Hardening(unittest.TestCase):
    longMessage = False

    def test_relocations_are_read_only_and_bound_at_start(self):
        dynamic = readelf("--dynamic")
        flags = " ".join(line.split(")", 1)[1] for line in dynamic.splitlines() if "(FLAGS" in line)
        self.assertTrue(
            "BIND_NOW" in flags or re.search(r"\bNOW\b", flags),
            f"expected BIND_NOW (-z now) in the dynamic section; its flags are {flags!r}",
        )
        self.assertIn("GNU_RELRO", readelf("--program-headers"), "expected a GNU_RELRO segment")

    def test_it_is_a_position_independent_executable(self):
        header = readelf("--file-header")
        self.assertRegex(header, r"Type:\s+DYN", "expected an ELF of type DYN (PIE)")
        self.assertRegex(readelf("--dynamic"), r"FLAGS_1\).*\bPIE\b", "expected the PIE flag")

    def test_stack_protector_and_fortified_calls_are_linked(self):
        symbols = readelf("--dyn-syms")
        self.assertRegex(
            symbols, r"\b__stack_chk_fail\b", "expected __stack_chk_fail: no stack protector"
        )
        fortified = sorted(set(re.findall(r"\b(__\w+_chk)@", symbols)) - {"__stack_chk_fail"})
        self.assertTrue(
            fortified, "expected fortified calls (__*_chk) from -D_FORTIFY_SOURCE=2; none linked"
        )


if __name__ == "__main__":
    unittest.main(verbosity=2)
