"""What `cmake --install` puts under the prefix, named from the program's own id: the tests of
the install tree and of the package both hold their files against it."""

import os
import re

SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


def app_id(repo):
    """(kAppId, kAppName) as src/app_id.h has them."""
    with open(os.path.join(repo, "src", "app_id.h")) as f:
        text = f.read()
    found = [re.search(rf'k{key} = "([^"]+)"', text) for key in ("AppId", "AppName")]
    if not all(found):
        raise ValueError("src/app_id.h names no kAppId or kAppName")
    return tuple(m.group(1) for m in found)


def installed(repo):
    """Every file an install from source puts under the prefix, relative to it."""
    aid, _ = app_id(repo)
    icons = [f"share/icons/hicolor/{n}x{n}/apps/{aid}.png" for n in SIZES]
    return sorted(
        [
            "bin/blatherby",
            f"share/applications/{aid}.desktop",
            f"share/metainfo/{aid}.metainfo.xml",
            *icons,
            f"share/icons/hicolor/scalable/apps/{aid}.svg",
            "share/man/man6/blatherby.6.gz",
            "share/doc/blatherby/README.md",
            "share/doc/blatherby/LICENSE",
        ]
    )


def files_under(root):
    out = []
    for d, _, names in os.walk(root):
        out += [os.path.relpath(os.path.join(d, n), root) for n in names]
    return sorted(out)
