"""The tree `cmake --install` makes in a DESTDIR under /usr: exactly the program's files, with
the names, sizes and ids agreeing with one another and with the program, and the desktop's own
validators content with the desktop entry and the AppStream metadata.
Usage: install_test.py ROOT REPO VERSION"""

import configparser
import gzip
import os
import re
import stat
import subprocess
import sys
import unittest
import xml.etree.ElementTree as ET

from PIL import Image

import tree

ROOT, REPO, VERSION = (sys.argv.pop(1) for _ in range(3))
PREFIX = os.path.join(ROOT, "usr")
APP_ID, APP_NAME = tree.app_id(REPO)


def path(rel):
    return os.path.join(PREFIX, rel)


def run(*cmd):
    return subprocess.run(cmd, capture_output=True, text=True, timeout=60)


def desktop_entry():
    p = configparser.ConfigParser(interpolation=None)
    p.optionxform = str
    p.read(path(f"share/applications/{APP_ID}.desktop"))
    return p["Desktop Entry"]


class InstallTree(unittest.TestCase):
    longMessage = False

    def test_the_install_is_the_programs_files_and_nothing_else(self):
        have = tree.files_under(ROOT)
        want = [os.path.join("usr", f) for f in tree.installed(REPO)]
        self.assertEqual(
            have,
            want,
            f"expected the program's {len(want)} files under the DESTDIR and nothing else (no "
            f"autostart entry); extra {sorted(set(have) - set(want))}, missing "
            f"{sorted(set(want) - set(have))}",
        )
        for rel in have:
            mode = stat.S_IMODE(os.stat(os.path.join(ROOT, rel)).st_mode)
            want_mode = 0o755 if rel == "usr/bin/blatherby" else 0o644
            self.assertEqual(mode, want_mode, f"expected {rel} mode {want_mode:o}; it is {mode:o}")
        for d, _, _ in os.walk(ROOT):
            mode = stat.S_IMODE(os.stat(d).st_mode)
            self.assertEqual(mode, 0o755, f"expected directory {d} mode 755; it is {mode:o}")

    def test_each_icon_is_drawn_at_the_size_its_folder_names(self):
        for n in tree.SIZES:
            rel = f"share/icons/hicolor/{n}x{n}/apps/{APP_ID}.png"
            with self.subTest(size=n), Image.open(path(rel)) as img:
                self.assertEqual(
                    (img.format, img.size, img.mode),
                    ("PNG", (n, n), "RGBA"),
                    f"expected {rel} to be a {n} x {n} RGBA PNG; it is {img.format} "
                    f"{img.size} {img.mode}",
                )
                alpha = img.getchannel("A")
                corners = [alpha.getpixel(p) for p in ((0, 0), (n - 1, 0), (n - 1, n - 1))]
                self.assertEqual(corners, [0, 0, 0], f"expected {rel} to be clear in its corners")
                self.assertGreater(
                    sum(1 for a in alpha.getdata() if a == 255),
                    n * n // 4,
                    f"expected {rel} to be a solid picture, a quarter of it opaque at least",
                )
        svg = ET.parse(path(f"share/icons/hicolor/scalable/apps/{APP_ID}.svg")).getroot()
        self.assertEqual(
            (svg.tag, svg.get("viewBox")),
            ("{http://www.w3.org/2000/svg}svg", "0 0 32 32"),
            f"expected the scalable icon to be an SVG of 32 x 32 units; its root is {svg.tag} "
            f"with viewBox {svg.get('viewBox')}",
        )

    def test_desktop_entry_names_the_program_its_icon_and_its_windows(self):
        rel = f"share/applications/{APP_ID}.desktop"
        r = run("desktop-file-validate", path(rel))
        self.assertEqual(
            (r.returncode, r.stdout + r.stderr),
            (0, ""),
            f"expected desktop-file-validate to pass {rel} without a word; status "
            f"{r.returncode}: {r.stdout}{r.stderr}",
        )
        e = desktop_entry()
        exe = e.get("Exec", "").split()[0] if e.get("Exec") else ""
        fields = {k: e.get(k) for k in ("Type", "Name", "Icon", "StartupWMClass", "TryExec")}
        self.assertEqual(
            fields,
            {
                "Type": "Application",
                "Name": APP_NAME,
                "Icon": APP_ID,
                "StartupWMClass": APP_ID,
                "TryExec": "blatherby",
            },
            f"expected the entry to name the program, its icon and its windows' class by the "
            f"application id; it has {fields}",
        )
        self.assertTrue(
            os.access(path(os.path.join("bin", exe)), os.X_OK),
            f"expected Exec's program {exe!r} to be the installed bin/{exe}",
        )
        self.assertTrue(
            e.get("GenericName") and e.get("Comment") and e.get("Keywords"),
            "expected a GenericName, a Comment and Keywords",
        )
        self.assertIn("Game", e.get("Categories", "").split(";"), "expected the Game category")

    def test_metainfo_describes_the_program_for_software_centres(self):
        rel = f"share/metainfo/{APP_ID}.metainfo.xml"
        r = run("appstreamcli", "validate", "--no-net", path(rel))
        problems = [line for line in r.stdout.splitlines() if line[:2] in ("E:", "W:", "I:")]
        self.assertTrue(
            r.returncode == 0 and not problems,
            f"expected appstreamcli validate --no-net to pass {rel} with no error, warning or "
            f"remark; status {r.returncode}: {r.stdout}{r.stderr}",
        )
        c = ET.parse(path(rel)).getroot()

        def text(p):
            el = c.find(p)
            return el.text.strip() if el is not None and el.text else None

        fields = {
            "id": text("id"),
            "name": text("name"),
            "launchable": text("launchable[@type='desktop-id']"),
            "icon": text("icon[@type='stock']"),
            "binary": text("provides/binary"),
            "project_license": text("project_license"),
            "release": c.find("releases/release").get("version"),
        }
        self.assertEqual(
            fields,
            {
                "id": APP_ID,
                "name": APP_NAME,
                "launchable": f"{APP_ID}.desktop",
                "icon": APP_ID,
                "binary": "blatherby",
                "project_license": "MIT",
                "release": VERSION,
            },
            f"expected the metadata to agree with the entry, the icon, the program and its "
            f"version {VERSION}; it has {fields}",
        )
        for p in ("summary", "developer_name", "metadata_license", "url[@type='homepage']"):
            self.assertTrue(text(p), f"expected the metadata to give {p}")
        self.assertGreaterEqual(len(c.findall("description/p")), 1, "expected a description")
        self.assertEqual(
            c.find("content_rating").get("type"), "oars-1.1", "expected an OARS content rating"
        )
        image = c.find("screenshots/screenshot[@type='default']/image")
        width, height = int(image.get("width")), int(image.get("height"))
        self.assertGreaterEqual(width, 620, "expected a screenshot 620 px wide at least")
        # The picture to publish at that address is the repository's, of the same size.
        local = os.path.join(REPO, "docs", os.path.basename(image.text.strip()))
        with Image.open(local) as shot:
            self.assertEqual(
                shot.size,
                (width, height),
                f"expected {local} to be the {width} x {height} screenshot the metadata names",
            )

    def test_manual_page_is_in_section_6_and_renders_without_warnings(self):
        rel = "share/man/man6/blatherby.6.gz"
        with open(path(rel), "rb") as f:
            head = f.read(10)
        # gzip -n: no file name, no time stamp, so that every build gives the same bytes.
        self.assertTrue(
            head[:3] == b"\x1f\x8b\x08" and head[3] & 0x08 == 0 and head[4:8] == bytes(4),
            f"expected {rel} to be gzip -n output (no name, no time); its header is {head.hex()}",
        )
        with gzip.open(path(rel), "rt") as f:
            th = next(line for line in f if line.startswith(".TH"))
        self.assertTrue(
            th.startswith(".TH BLATHERBY 6 ") and f"Blatherby {VERSION}" in th,
            f"expected '.TH BLATHERBY 6 ... \"Blatherby {VERSION}\"'; saw {th.strip()!r}",
        )
        r = subprocess.run(
            ["man", "--warnings", "-l", path(rel)],
            capture_output=True,
            text=True,
            timeout=60,
            env=dict(os.environ, MANWIDTH="80"),
        )
        self.assertEqual(
            (r.returncode, r.stderr),
            (0, ""),
            f"expected the manual page to render without warnings; {r.stderr}",
        )
        page = re.sub(".\b", "", r.stdout)  # without the overstrikes of bold and underline
        for section in ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS"):
            self.assertIn(f"\n{section}\n", page, f"expected a {section} section")

    def test_licence_and_readme_are_the_repositorys(self):
        for name in ("LICENSE", "README.md"):
            with open(path(f"share/doc/blatherby/{name}"), "rb") as a:
                with open(os.path.join(REPO, name), "rb") as b:
                    self.assertEqual(a.read(), b.read(), f"expected the installed {name} as is")
        with open(os.path.join(REPO, "LICENSE")) as f:
            self.assertEqual(f.readline().strip(), "MIT License", "expected the MIT licence")


if __name__ == "__main__":
    unittest.main(verbosity=2)
