#!/usr/bin/env python3
"""tools/check-images.py against real images of this tree: the four pass, and an image without
its manifest, with another execution level, or (for x86) not stripped is refused.
   check_images_test.py DIST_FOLDER MACHINE"""
import importlib.util
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
spec = importlib.util.spec_from_file_location("check_images",
                                              os.path.join(ROOT, "tools", "check-images.py"))
check_images = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check_images)

DIST, MACHINE = sys.argv[1], sys.argv[2]
TRIPLE = {"i386": "i686-w64-mingw32", "amd64": "x86_64-w64-mingw32"}[MACHINE]


def run_check(folder, machine=MACHINE):
    return subprocess.run([sys.executable, os.path.join(ROOT, "tools", "check-images.py"), folder,
                           machine], capture_output=True, text=True)


class CheckImagesTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        for name in check_images.IMAGES:
            shutil.copy(os.path.join(DIST, name), self.folder)

    def tearDown(self):
        shutil.rmtree(self.folder)

    def patch(self, name, old, new):
        path = os.path.join(self.folder, name)
        with open(path, "rb") as f:
            data = f.read()
        self.assertIn(old, data)
        with open(path, "wb") as f:
            f.write(data.replace(old, new))

    def test_the_images_of_this_tree_pass(self):
        result = run_check(self.folder)
        self.assertEqual(0, result.returncode, result.stdout)

    def test_manifest_is_required_with_its_level(self):
        cases = [
            ("VelmoraUpdate.exe", b'level="asInvoker"', b'level="asInvokeX"', "execution level"),
            ("UnInstall.exe", b'level="requireAdministrator"', b'level="requireAdministratoX"',
             "execution level"),
            ("Glimpser.exe", b"e2011457-1546-43c5-a5fe-008deee3d3f0",
             b"e2011457-1546-43c5-a5fe-008deee3d3f1", "Vista"),
            ("Glimpser.exe", b"<requestedExecutionLevel", b"<requestedExecutionLeveX", "level"),
        ]
        original = os.path.join(self.folder, "original")
        os.mkdir(original)
        for name in check_images.IMAGES:
            shutil.copy(os.path.join(self.folder, name), original)
        for name, old, new, complaint in cases:
            with self.subTest(name=name, complaint=complaint):
                shutil.copy(os.path.join(original, name), self.folder)
                self.patch(name, old, new)
                result = run_check(self.folder)
                self.assertNotEqual(0, result.returncode)
                self.assertIn(name + ":", result.stdout)
                self.assertIn(complaint, result.stdout)
                shutil.copy(os.path.join(original, name), self.folder)

    def test_a_program_without_a_manifest_is_refused(self):
        pe = check_images.PE(os.path.join(self.folder, "Glimpser.exe"))
        self.assertIsNotNone(pe.manifest())
        self.assertEqual(["Glimpser.exe: no application manifest"],
                         check_images.manifest_errors("Glimpser.exe", None))

    def test_an_x86_image_must_be_stripped(self):
        path = os.path.join(self.folder, "Glimpser.exe")
        if not check_images.PE(path).debug_leftovers():
            # Shipped images are stripped: put a symbol table back to have an unstripped one.
            subprocess.run([TRIPLE + "-objcopy", "--add-section", ".debug_info=" + path, path],
                           check=True)
        self.assertTrue(check_images.PE(path).debug_leftovers())
        self.assertIn("Glimpser.exe: not stripped", run_check(self.folder, "i386").stdout)
        subprocess.run([TRIPLE + "-strip", "--strip-all", path], check=True)
        self.assertEqual([], check_images.PE(path).debug_leftovers())
        self.assertNotIn("Glimpser.exe: not stripped", run_check(self.folder, "i386").stdout)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
