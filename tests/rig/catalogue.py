"""What the tests know about the program's content: the clip table, as the program's own
catalogue_dump prints it so the two cannot drift, and where each picture is drawn and where its
frame is."""

import re
import subprocess
from dataclasses import dataclass

CLIENT = (134, 105)
ABOUT_CLIENT = (321, 242)
CAPTION = "Blatherby"
# The program's id (src/app_id.h): the class of its windows' WM_CLASS, as its desktop entry says.
APP_ID = "org.blatherby.Blatherby"
WM_CLASS = ["blatherby", APP_ID]
ABOUT_CAPTION = "About Blatherby"
ABOUT_CLIP = "rumbold11"
END_PICTURE = "ImageEnd"

# Where each picture's top-left lands in the client area (the client area clips), and its frame:
# the rectangle a double-click must hit, (left, top, width, height).
PICTURE_AT = {
    "ImageRumbold": (16, 8),
    "ImageFenn": (24, 8),
    "ImageMarlowe": (18, 10),
    "ImageAnsel": (24, 8),
    "ImageOrrin": (18, 2),
    "ImageOsric": (18, 2),
    "ImageBertram": (18, 2),
    "ImageMrQuince": (10, 2),
    "ImageOfficer": (18, -6),
    "ImageHollis": (18, 2),
    "ImageMrTuppence": (16, 0),
    "ImageEnd": (16, 0),
}
FRAME = {
    "ImageRumbold": (16, 8, 134, 116),
    "ImageFenn": (24, 8, 105, 105),
    "ImageMarlowe": (16, 8, 105, 105),
    "ImageAnsel": (24, 8, 105, 105),
    "ImageOrrin": (16, 0, 105, 105),
    "ImageOsric": (16, 0, 105, 105),
    "ImageBertram": (16, 0, 105, 105),
    "ImageMrQuince": (8, 0, 105, 105),
    "ImageOfficer": (16, -8, 105, 105),
    "ImageHollis": (16, 0, 105, 105),
    "ImageMrTuppence": (16, 0, 105, 105),
}
# Black in every frame: all frames start at x >= 8.
OUTSIDE_EVERY_FRAME = (2, 50)


@dataclass(frozen=True)
class CastMember:
    name: str  # "Mr. Quince": the menu group's caption
    picture: str  # "ImageMrQuince"


@dataclass(frozen=True)
class Clip:
    number: int
    resource: str  # "rumbold1"
    cast: CastMember
    menu_item: str  # "MenuRumboldSub1"
    caption: str  # the menu item's text

    @property
    def menu_index(self):
        """Position of the clip's item in its cast member's submenu, from 0."""
        return int(re.search(r"(\d+)$", self.menu_item).group(1)) - 1


class Catalogue:
    def __init__(self, tsv):
        """tsv: catalogue_dump's rows, resource, cast member, line, clip number, menu group (the
        cast member's place among the groups), menu item, picture; the closing clip last."""
        rows = [line.split("\t") for line in tsv.splitlines() if line.strip()]
        if len(rows) < 2 or any(len(r) != 7 for r in rows):
            raise ValueError(f"expected rows of 7 fields from catalogue_dump; got {rows[:2]}")
        *numbered, closing = rows
        self.end_clip = closing[0]
        groups = {int(g): CastMember(name, picture) for _, name, _, _, g, _, picture in numbered}
        if sorted(groups) != list(range(len(groups))):
            raise ValueError(f"menu groups {sorted(groups)} are not numbered from 0 on")
        self.cast = [groups[i] for i in range(len(groups))]
        self.clips = [
            Clip(int(number), resource, groups[int(g)], item, line)
            for resource, _, line, number, g, item, _ in numbered
        ]
        self._by_resource = {c.resource.lower(): c for c in self.clips}

    @classmethod
    def from_dump(cls, program):
        """Runs the catalogue_dump program and reads what it prints."""
        out = subprocess.run([program], capture_output=True, text=True, check=True, timeout=10)
        return cls(out.stdout)

    def clip(self, resource):
        return self._by_resource.get(resource.lower())

    def cast_of(self, resource):
        c = self.clip(resource)
        return c.cast if c else None

    def member(self, name):
        return next(m for m in self.cast if m.name == name)

    def clips_of(self, member):
        """A cast member's clips in menu order."""
        return sorted((c for c in self.clips if c.cast == member), key=lambda c: c.menu_index)


# --- the context menu -------------------------------------------------------------------------

TIMER_ITEMS = ("2 Minutes", "5 Minutes", "Random 3 to 9 Minutes", "Timer  Off")
_HEAD = ("About Program", None, "Set Timer", "Always On Top", "Restore", "Minimize", None)


def top_items(cat):
    """The top level of the menu, separators as None."""
    return list(_HEAD) + [m.name for m in cat.cast] + [None, "Quit"]


def submenu_items(cat, group):
    if group == "Set Timer":
        return list(TIMER_ITEMS)
    return [c.caption for c in cat.clips_of(cat.member(group))]


def menu_keys(cat, path):
    """The keys that choose path (["Fenn", "I'll put the kettle on."], ["Quit"]) in a freshly
    opened menu. Only "Restore" and "Minimize" change their greying, so items above them are
    reached with Down from the top and items from "Minimize" on with Up from the bottom, whatever
    those two show; "Restore" itself is chosen only when it is enabled."""
    top = top_items(cat)
    item = path[0]
    if item not in top or item is None:
        raise KeyError(f"no top-level menu item {item!r}")
    i = top.index(item)
    if i <= top.index("Restore"):
        keys = ["Down"] * sum(1 for t in top[: i + 1] if t is not None)
    else:
        keys = ["Up"] * sum(1 for t in top[i:] if t is not None)
    if len(path) > 1:
        sub = submenu_items(cat, item)
        if path[1] not in sub:
            raise KeyError(f"no item {path[1]!r} in the {item!r} submenu")
        keys += ["Right"] + ["Down"] * sub.index(path[1])
    return keys + ["Return"]
