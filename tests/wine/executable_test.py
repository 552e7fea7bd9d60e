"""The Windows executable as the build makes it: one 64-bit GUI program that needs no DLL but the
system's, marked for ASLR and DEP, that plays through winmm's PlaySoundA, and that holds every
file of resources/ in US English as the system's resource calls find them, with its version,
icon and manifest. Read with a small PE reader of its own, apart from the program's resource
table."""

import glob
import os
import struct
import sys
import unittest
import xml.etree.ElementTree as ET

EXE = RESOURCES = VERSION = None

# The system's own DLLs; anything else (libstdc++-6.dll, libgcc_s_seh-1.dll,
# libwinpthread-1.dll) would have to be shipped beside the executable.
SYSTEM_DLLS = {
    "ADVAPI32.DLL",
    "COMCTL32.DLL",
    "GDI32.DLL",
    "KERNEL32.DLL",
    "MSVCRT.DLL",
    "SHELL32.DLL",
    "USER32.DLL",
    "WINMM.DLL",
}
RT_ICON, RT_BITMAP, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 2, 14, 16, 24
# The manifest the system reads as it creates the process: CREATEPROCESS_MANIFEST_RESOURCE_ID.
PROCESS_MANIFEST = 1
# The namespaces of the manifest's parts, as the system knows them.
ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
WINDOWS_SETTINGS_2005 = "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}"
WINDOWS_SETTINGS_2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"
# The common controls of version 6, by the identity every program names them with.
COMMON_CONTROLS = {
    "type": "win32",
    "name": "Microsoft.Windows.Common-Controls",
    "version": "6.0.0.0",
    "publicKeyToken": "6595b64144ccf1df",
}
EN_US = 1033
# IMAGE_FILE_MACHINE_AMD64, the PE32+ optional header, IMAGE_SUBSYSTEM_WINDOWS_GUI, and the
# DllCharacteristics HIGH_ENTROPY_VA, DYNAMIC_BASE and NX_COMPAT.
AMD64, PE32_PLUS, GUI = 0x8664, 0x20B, 2
HIGH_ENTROPY_VA, DYNAMIC_BASE, NX_COMPAT = 0x20, 0x40, 0x100


class Pe:
    """The headers, imports and resources of a PE32+ image."""

    def __init__(self, data):
        self.data = data
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe : pe + 4] != b"PE\0\0":
            raise ValueError("no PE signature")
        self.machine, sections, _, _, _, optional_size, _ = struct.unpack_from(
            "<HHIIIHH", data, pe + 4
        )
        opt = pe + 24
        self.magic = struct.unpack_from("<H", data, opt)[0]
        self.subsystem, self.dll_characteristics = struct.unpack_from("<HH", data, opt + 68)
        count = struct.unpack_from("<I", data, opt + 108)[0]
        self.directories = [
            struct.unpack_from("<II", data, opt + 112 + 8 * i) for i in range(count)
        ]
        self.sections = []
        for i in range(sections):
            _, vsize, va, raw_size, raw = struct.unpack_from(
                "<8sIIII", data, opt + optional_size + 40 * i
            )
            self.sections.append((va, max(vsize, raw_size), raw))

    def offset(self, rva):
        for va, size, raw in self.sections:
            if va <= rva < va + size:
                return raw + rva - va
        raise ValueError(f"RVA {rva:#x} is in no section")

    def cstring(self, rva):
        at = self.offset(rva)
        return self.data[at : self.data.index(b"\0", at)].decode("ascii")

    def imports(self):
        """{DLL name in upper case: [imported function names]}."""
        out = {}
        at = self.offset(self.directories[1][0])
        while True:
            lookup, _, _, name, thunks = struct.unpack_from("<IIIII", self.data, at)
            if not name:
                return out
            functions = out.setdefault(self.cstring(name).upper(), [])
            entry = self.offset(lookup or thunks)
            while True:
                value = struct.unpack_from("<Q", self.data, entry)[0]
                if not value:
                    break
                if not value >> 63:
                    functions.append(self.cstring(value + 2))  # past the hint
                entry += 8
            at += 20

    def resources(self):
        """{(type, name, language): bytes}; a named type or name is its string."""
        base = self.offset(self.directories[2][0])
        out = {}

        def label(value):
            if not value & 0x80000000:
                return value
            at = base + (value & 0x7FFFFFFF)
            length = struct.unpack_from("<H", self.data, at)[0]
            return self.data[at + 2 : at + 2 + 2 * length].decode("utf-16-le")

        def walk(at, path):
            named, ids = struct.unpack_from("<HH", self.data, at + 12)
            for i in range(named + ids):
                name, target = struct.unpack_from("<II", self.data, at + 16 + 8 * i)
                key = path + (label(name),)
                if target & 0x80000000:
                    walk(base + (target & 0x7FFFFFFF), key)
                else:
                    rva, size = struct.unpack_from("<II", self.data, base + target)
                    out[key] = self.data[self.offset(rva) : self.offset(rva) + size]

        walk(base, ())
        return out


def version_strings(block):
    """The fixed file version (major, minor) and the strings of a VS_VERSIONINFO resource."""
    strings = {}
    fixed = None

    def node(at):
        length, value_length, kind = struct.unpack_from("<HHH", block, at)
        end = at + length
        key_end = at + 6
        while block[key_end : key_end + 2] != b"\0\0":
            key_end += 2
        key = block[at + 6 : key_end].decode("utf-16-le")
        value = (key_end + 2 + 3) & ~3
        size = value_length * (2 if kind == 1 else 1)
        return key, block[value : value + size], (value + size + 3) & ~3, end

    def walk(at, end, depth):
        nonlocal fixed
        while at < end:
            key, value, children, node_end = node(at)
            if depth == 0 and value[:4] == struct.pack("<I", 0xFEEF04BD):
                ms = struct.unpack_from("<I", value, 8)[0]
                fixed = (ms >> 16, ms & 0xFFFF)
            if depth == 3:
                strings[key] = value.decode("utf-16-le").rstrip("\0")
            walk(children, node_end, depth + 1)
            at = (node_end + 3) & ~3

    walk(0, len(block), 0)
    return fixed, strings


class Executable(unittest.TestCase):
    longMessage = False

    @classmethod
    def setUpClass(cls):
        with open(EXE, "rb") as f:
            cls.pe = Pe(f.read())
        cls.resources = cls.pe.resources()

    def of_type(self, kind):
        return {name: (lang, data) for (t, name, lang), data in self.resources.items() if t == kind}

    def test_is_a_64_bit_gui_program_marked_for_aslr_and_dep(self):
        self.assertEqual((self.pe.machine, self.pe.magic), (AMD64, PE32_PLUS))
        self.assertEqual(self.pe.subsystem, GUI, "expected a GUI program: no console opens")
        flags = HIGH_ENTROPY_VA | DYNAMIC_BASE | NX_COMPAT
        self.assertEqual(
            self.pe.dll_characteristics & flags,
            flags,
            f"expected ASLR (high entropy) and DEP; DllCharacteristics "
            f"{self.pe.dll_characteristics:#x}",
        )

    def test_needs_no_dll_but_the_systems_and_plays_through_winmm(self):
        imports = self.pe.imports()
        self.assertFalse(
            set(imports) - SYSTEM_DLLS,
            f"expected only the system's DLLs; it also needs {sorted(set(imports) - SYSTEM_DLLS)}",
        )
        self.assertIn("PlaySoundA", imports.get("WINMM.DLL", []), "expected winmm's PlaySoundA")

    def test_holds_every_file_of_resources_in_us_english(self):
        # As the resource script gives them: a bitmap without its 14-byte file header, the icon
        # as a group whose entries name the images by id.
        expected = {}
        for path in glob.glob(os.path.join(RESOURCES, "*", "*")):
            kind = os.path.basename(os.path.dirname(path)).upper()
            name = os.path.splitext(os.path.basename(path))[0].upper()
            with open(path, "rb") as f:
                expected[(kind, name)] = f.read()
        for (kind, name), data in sorted(expected.items()):
            with self.subTest(f"{kind}/{name}"):
                if kind == "BITMAP":
                    held = self.of_type(RT_BITMAP).get(name)
                    self.assertEqual(held, (EN_US, data[14:]))
                elif kind == "ICON":
                    lang, group = self.of_type(RT_GROUP_ICON)[name]
                    self.assertEqual(lang, EN_US)
                    count = struct.unpack_from("<H", group, 4)[0]
                    self.assertEqual(count, struct.unpack_from("<H", data, 4)[0])
                    for i in range(count):
                        image_id = struct.unpack_from("<H", group, 6 + 14 * i + 12)[0]
                        size, offset = struct.unpack_from("<II", data, 6 + 16 * i + 8)
                        self.assertEqual(
                            self.of_type(RT_ICON)[image_id], (EN_US, data[offset : offset + size])
                        )
                else:
                    self.assertEqual(self.of_type(kind).get(name), (EN_US, data))
        waves = self.of_type("WAVE")
        self.assertEqual(len(waves), 46, f"expected 46 clips; the executable holds {len(waves)}")

    def test_version_names_the_program_at_its_version(self):
        versions = self.of_type(RT_VERSION)
        self.assertEqual(len(versions), 1, f"expected one version resource; saw {len(versions)}")
        (lang, block) = next(iter(versions.values()))
        fixed, strings = version_strings(block)
        major, minor = map(int, VERSION.split(".")[:2])
        self.assertEqual(fixed, (major, minor))
        for key, value in (
            ("ProductName", "Blatherby"),
            ("FileDescription", "Blatherby"),
            ("ProductVersion", VERSION),
            ("FileVersion", VERSION),
            ("OriginalFilename", "blatherby.exe"),
        ):
            self.assertEqual(strings.get(key), value, f"{key} in {strings}")

    def test_manifest_asks_for_per_monitor_v2_and_common_controls_6(self):
        manifests = self.of_type(RT_MANIFEST)
        self.assertEqual(
            list(manifests), [PROCESS_MANIFEST], f"expected one manifest, id 1; saw {manifests}"
        )
        root = ET.fromstring(manifests[PROCESS_MANIFEST][1])
        # What Windows 10 1703 and later read first, then what Windows 8.1 reads, then Vista's.
        awareness = root.findtext(f".//{WINDOWS_SETTINGS_2016}dpiAwareness", "")
        self.assertEqual(
            [a.strip() for a in awareness.split(",")][:1],
            ["PerMonitorV2"],
            f"expected dpiAwareness PerMonitorV2 first; saw {awareness!r}",
        )
        self.assertEqual(
            root.findtext(f".//{WINDOWS_SETTINGS_2005}dpiAware", "").strip(), "true/pm"
        )
        dependencies = [
            e.attrib
            for e in root.iter(f"{ASM_V1}assemblyIdentity")
            if e.attrib.get("name") == COMMON_CONTROLS["name"]
        ]
        self.assertEqual(len(dependencies), 1, f"expected the common controls once; {dependencies}")
        self.assertEqual(
            {k: dependencies[0].get(k) for k in COMMON_CONTROLS},
            COMMON_CONTROLS,
            "expected the common controls of version 6",
        )


if __name__ == "__main__":
    EXE, RESOURCES, VERSION = sys.argv[1:4]
    unittest.main(argv=sys.argv[:1], verbosity=2)
