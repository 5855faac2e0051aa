#!/usr/bin/env python3
"""tools/make-pak.py on folders of its own: names are folded A-Z only, and a name with a
character outside ASCII is refused with a message, leaving no pack behind."""
import os
import struct
import subprocess
import sys
import tempfile
import unittest

TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools", "make-pak.py")


def run_tool(folder, output):
    return subprocess.run([sys.executable, TOOL, folder, output], capture_output=True, text=True,
                          timeout=60)


def read_names(pack):
    count = struct.unpack_from("<I", pack, 0)[0]
    names, at = [], 4
    for _ in range(count):
        length = struct.unpack_from("<I", pack, at)[0]
        names.append(pack[at + 4:at + 4 + length].decode("utf-16-le"))
        at += 12 + length
    return names


class MakePak(unittest.TestCase):
    def make_files(self, root, names):
        for name in names:
            path = os.path.join(root, *name.split("/"))
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(name.encode("utf-8"))

    def test_folds_a_to_z(self):
        with tempfile.TemporaryDirectory() as root:
            folder, output = os.path.join(root, "in"), os.path.join(root, "out.pak")
            self.make_files(folder, ["XML/Main.XML", "img/Btn_Close.png", "img/[x]~_1.png"])
            result = run_tool(folder, output)
            self.assertEqual(0, result.returncode, result.stderr)
            with open(output, "rb") as f:
                names = read_names(f.read())
            self.assertEqual(["img\\[x]~_1.png", "img\\btn_close.png", "xml\\main.xml"], names)

    def test_refuses_names_outside_ascii(self):
        for name in ["img/Ärger.png", "img/é.png", "İ/a.png"]:
            with self.subTest(name=name), tempfile.TemporaryDirectory() as root:
                folder, output = os.path.join(root, "in"), os.path.join(root, "out.pak")
                self.make_files(folder, ["xml/main.xml", name])
                result = run_tool(folder, output)
                self.assertEqual(1, result.returncode)
                self.assertIn("only ASCII names", result.stderr)
                self.assertFalse(os.path.exists(output))


if __name__ == "__main__":
    unittest.main()
