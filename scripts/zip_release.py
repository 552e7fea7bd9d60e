"""Zips files under one folder with nothing of the machine in the archive: every entry dated
SOURCE_DATE_EPOCH, in the order given, mode 0644, no extra fields.
Usage: zip_release.py ZIP FOLDER FILE..."""

import os
import sys
import time
import zipfile


def main(archive, folder, files):
    stamp = time.gmtime(max(int(os.environ["SOURCE_DATE_EPOCH"]), 315532800))[:6]
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        for path in files:
            entry = zipfile.ZipInfo(f"{folder}/{os.path.basename(path)}", stamp)
            entry.external_attr = 0o100644 << 16
            entry.create_system = 3  # Unix, so that the mode above is read
            entry.compress_type = zipfile.ZIP_DEFLATED
            with open(path, "rb") as f:
                z.writestr(entry, f.read(), compresslevel=9)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], sys.argv[3:])
