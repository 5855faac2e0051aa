#!/usr/bin/env python3
"""Checks the four images in a dist folder: machine, subsystem and OS version 6.0, a version
resource, no MinGW runtime DLL imported, Ludora's factory exported by name at ordinal 373, each
program's application manifest with its execution level and Windows Vista among its supported
systems, the uninstaller's script, resource pack and file manifest, and, for the shipped x86
images, no symbol table or debug sections.
   check-images.py dist/x86 i386|amd64"""
import re
import json
import struct
import sys

IMAGES = ["Ludora.dll", "UnInstall.exe", "VelmoraUpdate.exe", "Glimpser.exe"]
RUNTIME_DLLS = ("libstdc++", "libgcc", "libwinpthread")
MACHINES = {"i386": 0x14C, "amd64": 0x8664}
# Execution level each program's manifest must request; the library has no manifest.
EXECUTION_LEVELS = {"UnInstall.exe": "requireAdministrator", "VelmoraUpdate.exe": "asInvoker",
                    "Glimpser.exe": "asInvoker"}
VISTA_ID = "{e2011457-1546-43c5-a5fe-008deee3d3f0}"
RT_VERSION, RT_MANIFEST = 16, 24


class PE:
    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        d = self.data
        pe = struct.unpack_from("<I", d, 0x3C)[0]
        if d[pe:pe + 4] != b"PE\0\0":
            raise ValueError("not a PE image")
        self.machine, nsect = struct.unpack_from("<HH", d, pe + 4)
        self.symbol_table, self.symbol_count = struct.unpack_from("<II", d, pe + 12)
        opt_size = struct.unpack_from("<H", d, pe + 20)[0]
        opt = pe + 24
        self.magic = struct.unpack_from("<H", d, opt)[0]
        self.os_version = struct.unpack_from("<HH", d, opt + 40)
        self.subsystem_version = struct.unpack_from("<HH", d, opt + 48)
        dirs = opt + (96 if self.magic == 0x10B else 112)
        self.dirs = [struct.unpack_from("<II", d, dirs + 8 * i) for i in range(16)]
        self.sections = []
        self.section_names = []
        for i in range(nsect):
            s = opt + opt_size + 40 * i
            self.section_names.append(d[s:s + 8].rstrip(b"\0").decode("latin-1"))
            vsize, va, rawsize, rawptr = struct.unpack_from("<IIII", d, s + 8)
            self.sections.append((va, max(vsize, rawsize), rawptr))

    def off(self, rva):
        for va, size, raw in self.sections:
            if va <= rva < va + size:
                return rva - va + raw
        raise ValueError("rva outside sections")

    def cstr(self, rva):
        o = self.off(rva)
        return self.data[o:self.data.index(b"\0", o)].decode("latin-1")

    def imports(self):
        rva, size = self.dirs[1]
        names, o = [], self.off(rva) if rva else None
        while o is not None:
            name_rva = struct.unpack_from("<I", self.data, o + 12)[0]
            if name_rva == 0:
                break
            names.append(self.cstr(name_rva))
            o += 20
        return names

    def exports(self):
        rva, size = self.dirs[0]
        if not rva:
            return {}
        o = self.off(rva)
        base, nfunc, nnames, funcs, names, ords = struct.unpack_from("<IIIIII", self.data, o + 16)
        result = {}
        for i in range(nnames):
            name = self.cstr(struct.unpack_from("<I", self.data, self.off(names) + 4 * i)[0])
            index = struct.unpack_from("<H", self.data, self.off(ords) + 2 * i)[0]
            result[name] = base + index
        return result

    def resources(self, wanted_type):
        """The data of every resource of one type (a number, or a name such as "PAK"), as
        {(name, language): bytes}."""
        rva, size = self.dirs[2]
        if not rva:
            return {}
        root = self.off(rva)

        def entries(directory):
            named, ids = struct.unpack_from("<HH", self.data, directory + 12)
            for i in range(named + ids):
                ident, target = struct.unpack_from("<II", self.data, directory + 16 + 8 * i)
                yield ident, target

        def type_matches(type_id):
            if isinstance(wanted_type, int):
                return type_id == wanted_type
            if not type_id & 0x80000000:
                return False
            o = root + (type_id & 0x7FFFFFFF)
            length = struct.unpack_from("<H", self.data, o)[0]
            return self.data[o + 2:o + 2 + 2 * length].decode("utf-16-le") == wanted_type

        found = {}
        for type_id, type_target in entries(root):
            if not type_matches(type_id) or not type_target & 0x80000000:
                continue
            for name_id, name_target in entries(root + (type_target & 0x7FFFFFFF)):
                if not name_target & 0x80000000:
                    continue
                for lang_id, lang_target in entries(root + (name_target & 0x7FFFFFFF)):
                    if lang_target & 0x80000000:
                        continue
                    data_rva, data_size = struct.unpack_from("<II", self.data, root + lang_target)
                    o = self.off(data_rva)
                    found[(name_id, lang_id)] = self.data[o:o + data_size]
        return found

    def has_version_resource(self):
        return bool(self.resources(RT_VERSION))

    def manifest(self):
        """The text of the process manifest (resource 1 of type RT_MANIFEST), or None."""
        for (name, _), data in self.resources(RT_MANIFEST).items():
            if name == 1:
                return data.decode("utf-8", "replace")
        return None

    def debug_leftovers(self):
        """What a stripped image must not carry: a COFF symbol table and debug sections (their
        long names live in that table, so they show as "/<offset>")."""
        found = []
        if self.symbol_table or self.symbol_count:
            found.append(f"symbol table ({self.symbol_count} symbols)")
        found += [n for n in self.section_names if n.startswith((".debug", "/"))]
        return found


def manifest_errors(name, text):
    if text is None:
        return [f"{name}: no application manifest"]
    errors = []
    levels = re.findall(r'<requestedExecutionLevel[^>]*\blevel="([^"]+)"', text)
    if levels != [EXECUTION_LEVELS[name]]:
        errors.append(f"{name}: execution level {levels or 'missing'}, "
                      f"wanted {EXECUTION_LEVELS[name]}")
    if VISTA_ID not in text.lower():
        errors.append(f"{name}: manifest does not name Windows Vista as supported")
    return errors


def uninstaller_data_errors(pe):
    """The uninstaller's script (LUA 130), resource pack (PAK 129) and file manifest (PAK 131)."""
    errors = []
    script = [d for (n, _), d in pe.resources("LUA").items() if n == 130]
    if not script or b"function OnUnInstall" not in script[0]:
        errors.append("UnInstall.exe: no script (LUA 130)")
    if not [d for (n, _), d in pe.resources("PAK").items() if n == 129 and d]:
        errors.append("UnInstall.exe: no resource pack (PAK 129)")
    manifest = [d for (n, _), d in pe.resources("PAK").items() if n == 131]
    try:
        files = json.loads(manifest[0].decode("utf-8"))["file"] if manifest else None
    except (ValueError, KeyError, TypeError):
        files = None
    if not isinstance(files, list) or not files or not all(isinstance(f, str) for f in files):
        errors.append("UnInstall.exe: no file manifest (PAK 131)")
    return errors


def main():
    folder, machine = sys.argv[1], sys.argv[2]
    errors = []
    for name in IMAGES:
        try:
            pe = PE(f"{folder}/{name}")
        except (OSError, ValueError) as e:
            errors.append(f"{name}: {e}")
            continue
        if pe.machine != MACHINES[machine]:
            errors.append(f"{name}: machine {pe.machine:#x}")
        if pe.os_version != (6, 0) or pe.subsystem_version != (6, 0):
            errors.append(f"{name}: os {pe.os_version} subsystem {pe.subsystem_version}")
        if not pe.has_version_resource():
            errors.append(f"{name}: no VERSIONINFO")
        bad = [dll for dll in pe.imports() if dll.lower().startswith(RUNTIME_DLLS)]
        if bad:
            errors.append(f"{name}: imports {bad}")
        if name == "Ludora.dll" and pe.exports().get("GetIMyLudora") != 373:
            errors.append(f"Ludora.dll: GetIMyLudora at {pe.exports().get('GetIMyLudora')}")
        if name in EXECUTION_LEVELS:
            errors += manifest_errors(name, pe.manifest())
        if name == "UnInstall.exe":
            errors += uninstaller_data_errors(pe)
        if machine == "i386":
            leftovers = pe.debug_leftovers()
            if leftovers:
                errors.append(f"{name}: not stripped: {', '.join(leftovers)}")
    for e in errors:
        print("check-images:", e)
    if errors:
        sys.exit(1)
    print(f"check-images: {folder}: {len(IMAGES)} images fine ({machine})")


if __name__ == "__main__":
    main()
