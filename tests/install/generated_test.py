"""The generated pictures in the tree are what the generator makes now, byte for byte: the cast
portraits, the tray icon and the desktop's icons. Run by CTest with the repository as argument."""

import filecmp
import os
import subprocess
import sys
import tempfile
import unittest

REPO = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else ".")


class Generated(unittest.TestCase):
    longMessage = False

    def test_pictures_and_icons_are_what_the_generator_draws(self):
        with tempfile.TemporaryDirectory() as tmp:
            subprocess.run(
                [
                    sys.executable,
                    os.path.join(REPO, "tools", "make_pictures.py"),
                    os.path.join(tmp, "resources"),
                    "--icons",
                    os.path.join(tmp, "icons"),
                ],
                check=True,
                cwd=os.path.join(REPO, "tools"),
            )
            for made, kept in (
                ("resources/bitmap", "resources/bitmap"),
                ("resources/icon", "resources/icon"),
                ("icons", "dist/icons"),
            ):
                made, kept = os.path.join(tmp, made), os.path.join(REPO, kept)
                names = sorted(os.listdir(made))
                have = sorted(os.listdir(kept))
                self.assertEqual(
                    have, names, f"expected {kept} to hold {names}, as generated; it holds {have}"
                )
                _, differ, _ = filecmp.cmpfiles(made, kept, names, shallow=False)
                self.assertEqual(
                    differ,
                    [],
                    f"expected the files in {kept} to be what the generator draws; {differ} "
                    f"differ (run tools/make_resources.sh)",
                )


if __name__ == "__main__":
    unittest.main(verbosity=2)
