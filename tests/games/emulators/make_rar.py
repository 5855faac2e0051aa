#!/usr/bin/env python3
"""Writes a RAR 4 archive with stored (uncompressed) entries, for the tests of the RAR
extraction: entry names are written exactly as given, so that names an archiver would never
produce ("..\\x", "C:\\x", device names) can be tried too.

    make_rar.py OUT.rar ENTRY...
ENTRY is NAME=FILE (a file entry with FILE's bytes), NAME=:TEXT (a file entry with TEXT),
NAME/ (a folder entry) or --truncate=N (cut the finished archive to N bytes).
"""
import struct
import sys
import zlib

MARKER = b"Rar!\x1a\x07\x00"
HOST_WIN32 = 2
DOS_TIME = (2020 - 1980) << 25 | 1 << 21 | 1 << 16   # 1 January 2020, 00:00


def block(head_type, flags, body):
    header = struct.pack("<BHH", head_type, flags, 7 + len(body)) + body
    return struct.pack("<H", zlib.crc32(header) & 0xFFFF) + header


def file_block(name, data, folder):
    encoded = name.encode("latin-1")
    flags = 0x8000 | (0x00E0 if folder else 0)
    body = struct.pack("<IIBIIBBHI", len(data), len(data), HOST_WIN32,
                       zlib.crc32(data) & 0xFFFFFFFF, DOS_TIME, 20, 0x30, len(encoded),
                       0x10 if folder else 0x20) + encoded
    return block(0x74, flags, body) + data


def main(argv):
    out, entries = argv[1], argv[2:]
    archive = MARKER + block(0x73, 0, b"\0" * 6)
    truncate = None
    for entry in entries:
        if entry.startswith("--truncate="):
            truncate = int(entry.split("=", 1)[1])
        elif entry.endswith("/") and "=" not in entry:
            archive += file_block(entry[:-1], b"", True)
        else:
            name, source = entry.split("=", 1)
            data = source[1:].encode() if source.startswith(":") else open(source, "rb").read()
            archive += file_block(name, data, False)
    archive += block(0x7B, 0x4000, b"")
    if truncate is not None:
        archive = archive[:truncate]
    with open(out, "wb") as f:
        f.write(archive)


if __name__ == "__main__":
    main(sys.argv)
