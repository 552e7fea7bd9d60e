"""The Debian package that `cmake --build BUILD --target package` makes: its control fields, its
dependencies (every library the executable links or opens, and the fonts), its files laid out as
Debian Policy has them, a copyright file and a changelog, and nothing lintian calls an error or a
warning. Usage: deb_test.py BUILD REPO VERSION"""

import gzip
import os
import re
import subprocess
import sys
import tempfile
import unittest

import tree

BUILD, REPO, VERSION = (sys.argv.pop(1) for _ in range(3))
FONTS = ("fonts-dejavu-core", "fonts-urw-base35")
# Opened when a clip needs them, so not among the executable's NEEDED entries.
LOADED = ["libpulse.so.0", "libasound.so.2"]


def run(*cmd, timeout=120):
    r = subprocess.run(cmd, capture_output=True, text=True, timeout=timeout)
    if r.returncode != 0:
        raise RuntimeError(f"{' '.join(cmd)}: status {r.returncode}: {r.stdout}{r.stderr}")
    return r.stdout


def expected_files():
    """The install's files under /usr, as the package lays them out."""
    out = []
    for f in tree.installed(REPO):
        if f == "share/doc/blatherby/LICENSE":
            continue  # the copyright file says it
        out.append("usr/games/blatherby" if f == "bin/blatherby" else f"usr/{f}")
    doc = "usr/share/doc/blatherby"
    return sorted(out + [f"{doc}/copyright", f"{doc}/changelog.gz"])


class Package(unittest.TestCase):
    longMessage = False

    @classmethod
    def setUpClass(cls):
        run("cmake", "--build", BUILD, "--target", "package", timeout=600)
        arch = run("dpkg", "--print-architecture").strip()
        cls.arch = arch
        cls.deb = os.path.join(BUILD, f"blatherby_{VERSION}_{arch}.deb")
        cls.tmp = tempfile.TemporaryDirectory()
        cls.root = cls.tmp.name
        run("dpkg-deb", "--extract", cls.deb, cls.root)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def field(self, name):
        return run("dpkg-deb", "--field", self.deb, name).strip()

    def test_control_fields_describe_the_package(self):
        fields = {
            k: self.field(k) for k in ("Package", "Version", "Architecture", "Section", "Priority")
        }
        self.assertEqual(
            fields,
            {
                "Package": "blatherby",
                "Version": VERSION,
                "Architecture": self.arch,
                "Section": "games",
                "Priority": "optional",
            },
            f"expected the package's fields for version {VERSION}; it has {fields}",
        )
        self.assertRegex(self.field("Maintainer"), r"^[^<>]+ <[^@\s<>]+@[^@\s<>]+>$")
        self.assertRegex(self.field("Homepage"), r"^https://")
        synopsis, *body = self.field("Description").splitlines()
        self.assertTrue(
            synopsis and len(synopsis) <= 80 and len(body) >= 2,
            f"expected a one-line synopsis and a longer description; saw {synopsis!r} and "
            f"{len(body)} more lines",
        )

    def test_depends_on_every_library_it_links_or_loads_and_on_the_fonts(self):
        depends = {
            re.split(r"[\s(]", alt.strip())[0]
            for dep in self.field("Depends").split(",")
            for alt in dep.split("|")
        }
        exe = os.path.join(self.root, "usr", "games", "blatherby")
        needed = re.findall(r"\(NEEDED\).*\[(.+)\]", run("readelf", "-d", exe))
        self.assertTrue(needed, "expected the executable to link shared libraries")
        for soname in needed + LOADED:
            owners = {
                line.split(":")[0]
                for line in run("dpkg", "-S", f"*/{soname}").splitlines()
                if re.search(rf"/lib/(.*/)?{re.escape(soname)}$", line)
            }
            self.assertTrue(
                owners & depends,
                f"expected Depends to name the package of {soname} ({sorted(owners)}); it is "
                f"{self.field('Depends')!r}",
            )
        for font in FONTS:
            self.assertIn(font, depends, f"expected Depends to name {font}")

    def test_files_are_laid_out_as_debian_policy_has_them(self):
        entries = [line.split() for line in run("dpkg-deb", "--contents", self.deb).splitlines()]
        files = sorted(e[5][2:] for e in entries if not e[0].startswith("d"))
        self.assertEqual(
            files,
            expected_files(),
            f"expected the install's files with the executable in /usr/games and the copyright "
            f"file and changelog; extra {sorted(set(files) - set(expected_files()))}, missing "
            f"{sorted(set(expected_files()) - set(files))}",
        )
        for mode, owner, _, _, _, name, *_ in entries:
            want = "drwxr-xr-x" if mode.startswith("d") else "-rw-r--r--"
            if name == "./usr/games/blatherby":
                want = "-rwxr-xr-x"
            self.assertEqual((mode, owner), (want, "root/root"), f"expected {name} {want} root")
        sections = run("readelf", "-S", os.path.join(self.root, "usr", "games", "blatherby"))
        self.assertNotIn(".symtab", sections, "expected the packaged executable stripped")

    def test_copyright_file_and_changelog(self):
        doc = os.path.join(self.root, "usr", "share", "doc", "blatherby")
        with open(os.path.join(doc, "copyright")) as f:
            copyright_file = f.read()
        self.assertTrue(
            copyright_file.startswith(
                "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
            )
            and "\nLicense: Expat\n" in copyright_file,
            "expected a machine-readable copyright file with the Expat (MIT) licence",
        )
        with open(os.path.join(REPO, "LICENSE")) as f:
            licence = f.read()
        permission = licence[licence.index("Permission is hereby granted") :].split()
        self.assertIn(
            " ".join(permission),
            " ".join(w for w in copyright_file.split() if w != "."),
            "expected the copyright file to carry LICENSE's own text",
        )
        with open(os.path.join(doc, "changelog.gz"), "rb") as f:
            head = f.read(10)
        self.assertTrue(head[3] & 0x08 == 0 and head[4:8] == bytes(4), "expected gzip -n")
        with gzip.open(os.path.join(doc, "changelog.gz"), "rt") as f:
            first = f.readline()
        self.assertTrue(
            first.startswith(f"blatherby ({VERSION}) "),
            f"expected the changelog to start with this version's entry; it starts {first!r}",
        )

    def test_lintian_finds_no_error_or_warning(self):
        r = subprocess.run(
            ["lintian", "--fail-on", "error,warning", "--display-info", self.deb],
            capture_output=True,
            text=True,
            timeout=600,
        )
        tags = [line for line in r.stdout.splitlines() if re.match(r"^[EWIPX]: ", line)]
        print("lintian: " + ("; ".join(tags) or "no tags"), file=sys.stderr)
        self.assertEqual(
            r.returncode, 0, f"expected lintian to pass the package; it says:\n{r.stdout}{r.stderr}"
        )


if __name__ == "__main__":
    unittest.main(verbosity=2)
