#!/usr/bin/env python3
"""Writes the resource pack of a folder of files.

    make-pak.py FOLDER OUTPUT

Every file under FOLDER becomes one entry named by its path relative to FOLDER, in lower case,
with "\\" between folders (for example "xml\\main.xml"). The pack holds, as unsigned 32-bit
little-endian numbers: the entry count; per entry the name length in bytes, the name in
UTF-16LE without terminator, the offset of the file's data from the start of the pack and its
size; then the files' data back to back in index order, the first right after the index.
Entries are sorted by name so the same folder always gives the same pack. A name with a
character outside ASCII, two files whose names differ only in case, a name longer than the
format can hold, or a pack of 4 GiB or more is an error.
"""
import argparse
import os
import struct
import sys


def fold_case(name):
    """A to Z folded to a to z. The reader folds the names it is asked for in the same way for
    ASCII; how it folds other capitals depends on the C library, so names stay ASCII."""
    for c in name:
        if ord(c) > 0x7F:
            raise ValueError(f"{name}: only ASCII names can be found in a pack (found {c!r})")
    return "".join(chr(ord(c) + 32) if "A" <= c <= "Z" else c for c in name)


def collect(folder):
    """(pack name, file path) for every file under folder, sorted by pack name."""
    entries = {}
    for root, dirs, files in os.walk(folder):
        dirs.sort()
        for file_name in files:
            path = os.path.join(root, file_name)
            relative = os.path.relpath(path, folder)
            name = fold_case("\\".join(relative.split(os.sep)))
            if name in entries:
                raise ValueError(f"{path} and {entries[name]} have the same name in the pack")
            entries[name] = path
    return sorted(entries.items())


def build_pack(entries):
    names = [name.encode("utf-16-le") for name, _ in entries]
    index_size = 4 + sum(12 + len(name) for name in names)
    index = [struct.pack("<I", len(entries))]
    blobs = []
    offset = index_size
    for encoded, (name, path) in zip(names, entries):
        with open(path, "rb") as f:
            data = f.read()
        if len(encoded) > 0xFFFFFFFF or offset + len(data) > 0xFFFFFFFF:
            raise ValueError(f"{name} does not fit in a pack")
        index.append(struct.pack("<I", len(encoded)) + encoded + struct.pack("<II", offset, len(data)))
        blobs.append(data)
        offset += len(data)
    return b"".join(index) + b"".join(blobs)


def main():
    parser = argparse.ArgumentParser(description="Write the resource pack of a folder.")
    parser.add_argument("folder")
    parser.add_argument("output")
    args = parser.parse_args()
    if not os.path.isdir(args.folder):
        print(f"make-pak: {args.folder} is not a folder", file=sys.stderr)
        return 1
    try:
        entries = collect(args.folder)
        pack = build_pack(entries)
    except (OSError, ValueError) as error:
        print(f"make-pak: {error}", file=sys.stderr)
        return 1
    try:
        with open(args.output, "wb") as f:
            f.write(pack)
    except OSError as error:
        print(f"make-pak: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
