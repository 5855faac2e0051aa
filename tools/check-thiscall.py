#!/usr/bin/env python3
"""Checks, by disassembly of the x86 build, that the rich edit talks to riched20's text
services in the convention the services use on x86: the member-function convention
("thiscall": the object in ECX, the arguments on the stack, popped by the callee).

    check-thiscall.py BUILD_DIR DIST_DIR      e.g. build/x86 dist/x86

1. Call sites: every call into ITextServices goes through the functions of
   ui/ui_text_services.cpp. In each, the indirect call must go through the slot of the
   method it names, take the vtable from the object held in ECX, and leave the popping of its
   arguments to the callee. IUnknown::Release (a standard COM method) must do neither: that
   the check tells the two apart is checked too.
2. Callees: the ITextHost methods of UITextHost (ui/ui_text_host.cpp) must return popping
   exactly their own arguments (not the object as well).
3. Image: where a deliverable links the code (an x86 image holds the call sites' bytes), the
   call sites are disassembled again from the image and checked the same way.
Exit code 0 when all holds, 1 otherwise.
"""
import glob
import os
import re
import subprocess
import sys

OBJDUMP = "i686-w64-mingw32-objdump"

# Wrapper -> (vtable offset of the ITextServices method, stack arguments of the method).
CALL_SITES = {
    "TextServices::Send": (0x0C, 4),                # TxSendMessage
    "TextServices::Draw": (0x10, 12),               # TxDraw
    "TextServices::InPlaceActivate": (0x24, 1),     # OnTxInPlaceActivate
    "TextServices::InPlaceDeactivate": (0x28, 0),   # OnTxInPlaceDeactivate
    "TextServices::UIActivate": (0x2C, 0),          # OnTxUIActivate
    "TextServices::UIDeactivate": (0x30, 0),        # OnTxUIDeactivate
    "TextServices::PropertyBitsChange": (0x4C, 2),  # OnTxPropertyBitsChange
}
STDCALL_SITE = ("TextServices::Release", 0x08)      # IUnknown::Release

# UITextHost method -> bytes of stack arguments its returns must pop.
CALLEES = {
    "TxGetDC": 0, "TxReleaseDC": 4, "TxShowScrollBar": 8, "TxSetScrollRange": 16,
    "TxInvalidateRect": 8, "TxCreateCaret": 12, "TxSetCaretPos": 8, "TxScrollWindowEx": 28,
    "TxSetFocus": 0, "TxGetClientRect": 4, "TxGetPropertyBits": 8, "TxGetMaxLength": 4,
    "TxImmGetContext": 0, "TxGetSelectionBarWidth": 4,
    # IUnknown, standard COM (the object is popped too).
    "QueryInterface": 12, "AddRef": 4, "Release": 4,
}

INSN = re.compile(r"^\s*([0-9a-f]+):\s+((?:[0-9a-f]{2} )+)\s*(.*)$")
FUNC = re.compile(r"^([0-9a-f]+) <(.+)>:$")
RELOC = re.compile(r"^\s*([0-9a-f]+): (\S+)\s+(\S+)")


def disassemble(args):
    out = subprocess.run([OBJDUMP, "-d", "-r", "-C", "-w"] + args, check=True,
                         capture_output=True, text=True).stdout
    functions, current = {}, None
    for line in out.splitlines():
        m = FUNC.match(line)
        if m:
            current = {"address": int(m.group(1), 16), "insns": [], "relocs": []}
            functions[m.group(2)] = current
            continue
        if current is None:
            continue
        m = INSN.match(line)
        if m:
            text = m.group(3).split("#")[0].strip()
            current["insns"].append((int(m.group(1), 16), bytes.fromhex(m.group(2).replace(" ", "")), text))
            continue
        m = RELOC.match(line)
        if m:
            current["relocs"].append(int(m.group(1), 16))
    return functions


def find(functions, name):
    for full, body in functions.items():
        if full == name or full.startswith(name + "("):
            return body
    return None


INDIRECT = re.compile(r"^(call|jmp)\s+\*(?:(0x[0-9a-f]+))?\(%(e[a-z]{2})\)$")


def check_call_site(name, body, offset, args, thiscall, problems):
    insns = body["insns"]
    found = 0
    for i, (_, _, text) in enumerate(insns):
        m = INDIRECT.match(text)
        if not m:
            continue
        found += 1
        kind, disp, reg = m.group(1), int(m.group(2) or "0", 16), m.group(3)
        if disp != offset:
            problems.append(f"{name}: calls slot 0x{disp:x}, expected 0x{offset:x}")
        # The vtable register was loaded from the object: "mov (%X),%reg".
        source = None
        for _, _, earlier in reversed(insns[:i]):
            load = re.match(rf"^mov\s+\(%(e[a-z]{{2}})\),%{reg}$", earlier)
            if load:
                source = load.group(1)
                break
        if thiscall:
            in_ecx = source == "ecx"
            if source and source != "ecx":
                in_ecx = any(re.match(rf"^mov\s+%{source},%ecx$", t) for _, _, t in insns[:i])
            if not in_ecx:
                problems.append(f"{name}: the object is not in ECX at the call")
            if kind == "call" and i + 1 < len(insns):
                after = insns[i + 1][2]
                pops = re.match(r"^sub\s+\$0x([0-9a-f]+),%esp$", after)
                cleans = re.match(r"^add\s+\$0x([0-9a-f]+),%esp$", after)
                if args and not pops:
                    problems.append(f"{name}: no sign that the callee popped its arguments ({after})")
                if pops and int(pops.group(1), 16) != 4 * args:
                    problems.append(f"{name}: the callee popped {int(pops.group(1), 16)} bytes, expected {4 * args}")
                if cleans:
                    problems.append(f"{name}: the caller removes the arguments ({after})")
        else:
            if source == "ecx" or any(re.match(r"^mov\s+%e[a-z]{2},%ecx$", t) for _, _, t in insns[:i]):
                problems.append(f"{name}: a standard COM call with the object in ECX")
            if not any(re.match(r"^mov\s+%e[a-z]{2},\(%esp\)$", t) for _, _, t in insns[:i]):
                problems.append(f"{name}: a standard COM call without the object on the stack")
    if found != 1:
        problems.append(f"{name}: {found} indirect calls, expected 1")


def check_call_sites(functions, where, problems):
    for name, (offset, args) in CALL_SITES.items():
        body = find(functions, name)
        if body is None:
            problems.append(f"{where}: {name} not found")
            continue
        check_call_site(f"{where}: {name}", body, offset, args, True, problems)
    name, offset = STDCALL_SITE
    body = find(functions, name)
    if body is None:
        problems.append(f"{where}: {name} not found")
    else:
        check_call_site(f"{where}: {name}", body, offset, 0, False, problems)


def check_callees(functions, problems):
    for method, popped in CALLEES.items():
        body = find(functions, "UITextHost::" + method)
        if body is None:
            problems.append(f"UITextHost::{method} not found")
            continue
        rets = [t for _, _, t in body["insns"] if t.startswith("ret")]
        if not rets:
            problems.append(f"UITextHost::{method}: no return")
        for ret in rets:
            m = re.match(r"^ret\s+\$0x([0-9a-f]+)$", ret)
            got = int(m.group(1), 16) if m else 0
            if got != popped:
                problems.append(f"UITextHost::{method}: returns popping {got} bytes, expected {popped}")


def sections(image):
    out = subprocess.run([OBJDUMP, "-h", "-w", image], check=True, capture_output=True,
                         text=True).stdout
    result = []
    for line in out.splitlines():
        parts = line.split()
        if len(parts) >= 6 and parts[0].isdigit():
            name, size, vma, _, offset = parts[1], int(parts[2], 16), int(parts[3], 16), parts[4], int(parts[5], 16)
            result.append((name, size, vma, offset))
    return result


def code_bytes(body):
    """The function's bytes with every relocated field (4 bytes) as a wildcard (None)."""
    start = body["address"]
    code = []
    for address, raw, _ in body["insns"]:
        code.extend(raw)
    pattern = list(code)
    for reloc in body["relocs"]:
        for k in range(4):
            if 0 <= reloc - start + k < len(pattern):
                pattern[reloc - start + k] = None
    return pattern


def locate(pattern, data):
    fixed = bytes(b for b in pattern[:16] if b is not None) if all(b is not None for b in pattern[:16]) else None
    if fixed is None:
        return -1
    at = data.find(fixed)
    while at != -1:
        if all(b is None or at + k < len(data) and data[at + k] == b for k, b in enumerate(pattern)):
            return at
        at = data.find(fixed, at + 1)
    return -1


def check_image(image, objects, problems):
    """The call sites again, from the image when it holds them; False when it does not."""
    with open(image, "rb") as f:
        data = f.read()
    text = [s for s in sections(image) if s[0] == ".text"]
    if not text:
        return False
    _, size, vma, offset = text[0]          # vma: the section's address in the loaded image
    body = find(objects, "TextServices::Send")
    at = locate(code_bytes(body), data[offset:offset + size]) if body else -1
    if at < 0:
        return False
    start = vma + at
    length = find(objects, "TextServices::Release")["address"] + 0x20 - body["address"]
    image_functions = disassemble([f"--start-address=0x{start:x}",
                                   f"--stop-address=0x{start + length:x}", image])
    # The image has no symbols: name the functions by their place in the object.
    named = {}
    insns = [i for f in image_functions.values() for i in f["insns"]]
    for name in list(CALL_SITES) + [STDCALL_SITE[0]]:
        obj = find(objects, name)
        lo = start + obj["address"] - body["address"]
        hi = lo + len(code_bytes(obj))
        named[name] = {"address": lo, "insns": [i for i in insns if lo <= i[0] < hi], "relocs": []}
    check_call_sites(named, os.path.basename(image), problems)
    return True


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    build, dist = sys.argv[1], sys.argv[2]
    services = glob.glob(os.path.join(build, "**", "ui_text_services.cpp.obj"), recursive=True)
    host = glob.glob(os.path.join(build, "**", "ui_text_host.cpp.obj"), recursive=True)
    if len(services) != 1 or len(host) != 1:
        print(f"check-thiscall: the x86 objects of the text services are not in {build}", file=sys.stderr)
        return 1
    problems = []
    objects = disassemble([services[0]])
    check_call_sites(objects, "ui_text_services", problems)
    check_callees(disassemble([host[0]]), problems)
    checked = []
    for image in sorted(glob.glob(os.path.join(dist, "*.exe")) + glob.glob(os.path.join(dist, "*.dll"))):
        if check_image(image, objects, problems):
            checked.append(os.path.basename(image))
    for problem in problems:
        print("check-thiscall: " + problem, file=sys.stderr)
    if problems:
        return 1
    where = ", ".join(checked) if checked else "no image links the rich edit yet"
    print(f"check-thiscall: text-services calls and text-host methods use thiscall "
          f"(objects; images: {where})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
