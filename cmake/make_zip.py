#!/usr/bin/env python3
"""Packs a folder into a zip archive that depends only on the files' contents:
entries in sorted order, one fixed time stamp, fixed permissions."""
import os
import sys
import zipfile

FIXED_TIME = (1980, 1, 1, 0, 0, 0)


def main(folder, archive):
    root_name = os.path.splitext(os.path.basename(archive))[0]
    entries = []
    for dirpath, dirnames, filenames in os.walk(folder):
        dirnames.sort()
        for name in filenames:
            path = os.path.join(dirpath, name)
            entries.append((os.path.relpath(path, folder).replace(os.sep, "/"), path))
    entries.sort()
    tmp = archive + ".tmp"
    with zipfile.ZipFile(tmp, "w") as out:
        for relative, path in entries:
            info = zipfile.ZipInfo(root_name + "/" + relative, FIXED_TIME)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            info.create_system = 0
            with open(path, "rb") as f:
                out.writestr(info, f.read(), compresslevel=9)
    os.replace(tmp, archive)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: make_zip.py FOLDER ARCHIVE")
    main(sys.argv[1], sys.argv[2])
