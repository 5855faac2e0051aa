#!/usr/bin/env python3
"""Makes the archives of the emulator tests.

    make_fixtures.py OUT_DIR SIGNED_CONSOLE UNSIGNED_CONSOLE

OUT_DIR receives:
  apk/NAME.apk        zip files standing in for Android packages: a stored
                      "AndroidManifest.xml" whose text names the package (package="...", which
                      the console stand-in reads) and the icon pictures that the badging
                      fixture of the same name lists
  rar/component.rar   the LDPlayer component: "ld_5566\\ldconsole.exe" (the signed console),
                      "ld_5566\\data\\", "ld_5566\\version.txt" and 64 KiB "ld_5566\\payload.bin"
  rar/component_unsigned.rar   the same with the unsigned console
  rar/component_truncated.rar  component.rar cut inside its last entry, after the console
  rar/names.rar       entries whose names hold "ld_5566" in several places and cases
  rar/empty.rar       no entries
  rar/bad/N.rar       a plain entry "first.txt", then an entry whose name must never be
  rar/bad/N.name      written (the name, UTF-8)
"""
import os
import struct
import subprocess
import sys
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def png(width, height, rgb):
    """A real PNG picture of one colour."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    rows = b"".join(b"\0" + bytes(rgb) * width for _ in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) +
            chunk(b"IEND", b""))


SMALL_ICON = png(48, 48, (200, 40, 40))
LARGE_ICON = png(96, 96, (40, 40, 200))

# name: (package in the manifest, {entry: bytes})
APKS = {
    "local": ("com.velmora.local", {"res/mipmap-hdpi-v4/icon.png": SMALL_ICON,
                                    "res/mipmap-xxhdpi-v4/icon240.png": LARGE_ICON}),
    "second": ("com.velmora.second", {"res/drawable/icon.png": SMALL_ICON}),
    "rooticon": ("com.velmora.rooticon", {"icon.png": SMALL_ICON}),
    "oddicon": ("com.velmora.oddicon", {"res/drawable/icon.png": SMALL_ICON}),
    "dashicon": ("com.velmora.dashicon", {"res/drawable/icon.png": SMALL_ICON}),
    "nolabel": ("com.velmora.nolabel", {"res/drawable/icon.png": SMALL_ICON}),
    "nopackage": ("", {"res/drawable/icon.png": SMALL_ICON}),
    "quoted": ("com.velmora.quoted", {"res/drawable/icon.png": SMALL_ICON}),
    "spaced": ("com.velmora.spaced", {"res/drawable/icon.png": SMALL_ICON}),
    "option": ("com.velmora.option", {"res/drawable/icon.png": SMALL_ICON}),
    "hang": ("com.velmora.hang", {}),
    "flood": ("com.velmora.flood", {}),
    "failing": ("com.velmora.failing", {}),
    "road": ("com.velmora.road", {"res/drawable/icon.png": SMALL_ICON}),
    "placeholder": ("com.velmora.realname", {"res/drawable/icon.png": SMALL_ICON}),
    "unlisted": ("com.velmora.unlisted", {"res/drawable/icon.png": SMALL_ICON}),
    "noicon": ("com.velmora.noicon", {}),
}

BAD_NAMES = [
    "..\\evil.txt",
    "a\\..\\..\\evil.txt",
    "ld_5566\\..\\..\\evil.txt",
    "a/../../evil.txt",
    "\\evil.txt",
    "C:\\evil.txt",
    "C:evil.txt",
    "first.txt:stream",
    "ld_5566\\CON",
    "nul.txt",
    "a\\COM1.log",
    "a\\b.\\c.txt",
    "a \\c.txt",
    "..",
    "a\\\\c.txt",
]


def make_apk(path, package, entries):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as apk:
        manifest = '<manifest package="%s"/>' % package if package else "<manifest/>"
        apk.writestr("AndroidManifest.xml", manifest)
        for name, data in entries.items():
            apk.writestr(name, data)
        apk.writestr("classes.dex", b"dex\n035\0")


def rar(out, *entries):
    subprocess.check_call([sys.executable, os.path.join(HERE, "make_rar.py"), out] + list(entries))


def main(out, signed_console, unsigned_console):
    for folder in ("apk", "rar", os.path.join("rar", "bad")):
        os.makedirs(os.path.join(out, folder), exist_ok=True)
    for name, (package, entries) in APKS.items():
        make_apk(os.path.join(out, "apk", name + ".apk"), package, entries)

    payload = os.path.join(out, "payload.bin")
    with open(payload, "wb") as f:
        f.write(bytes((i * 7 + i // 256) & 0xFF for i in range(65536)))
    rest = ["ld_5566\\data/", "ld_5566\\version.txt=:component 1\n", "ld_5566\\payload.bin=" + payload]
    rar(os.path.join(out, "rar", "component.rar"), "ld_5566/", "ld_5566\\ldconsole.exe=" + signed_console, *rest)
    rar(os.path.join(out, "rar", "component_unsigned.rar"), "ld_5566/",
        "ld_5566\\ldconsole.exe=" + unsigned_console, *rest)
    whole = os.path.getsize(os.path.join(out, "rar", "component.rar"))
    rar(os.path.join(out, "rar", "component_truncated.rar"), "ld_5566/",
        "ld_5566\\ldconsole.exe=" + signed_console, *rest, "--truncate=%d" % (whole - 30000))
    os.remove(payload)
    rar(os.path.join(out, "rar", "names.rar"), "ld_5566\\a.txt=:a", "LD_5566\\b.txt=:b",
        "sub\\ld_5566\\ld_5566.txt=:c", "ld_5566ld_5566.txt=:d")
    rar(os.path.join(out, "rar", "empty.rar"))
    for index, name in enumerate(BAD_NAMES):
        rar(os.path.join(out, "rar", "bad", "%d.rar" % index), "first.txt=:first", name + "=:evil")
        with open(os.path.join(out, "rar", "bad", "%d.name" % index), "w", encoding="utf-8") as f:
            f.write(name)


if __name__ == "__main__":
    main(*sys.argv[1:4])
