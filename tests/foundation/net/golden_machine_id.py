#!/usr/bin/env python3
"""Golden machine identifier of the fixture in machine_id_test.cpp, built independently of the
C++ code: the chosen adapter address, the eleven CPUID words little-endian, the SMBIOS text in
identifier order, hashed with hashlib.md5."""
import hashlib
import struct

mac = bytes([0x00, 0x0C, 0x29, 0xAA, 0xBB, 0xCC])   # smallest of the qualifying adapters
words = [0x0000000D, 0x756E6547, 0x6C65746E, 0x49656E69,
         0x000906EA, 0x7FFAFBBF, 0xBFEBFBFF,
         0x11111111, 0x22222222, 0x33333333, 0x44444444]
text = ("Asset#5" "Chassis Co" "CS-99" "NoteBook" "C-1"
        "Velmora Labs" "Model X" "SN-0042" "SKU-7" "1.0")
buffer = mac + b"".join(struct.pack("<I", w) for w in words) + text.encode()
print(hashlib.md5(buffer).hexdigest())
