#!/usr/bin/env python3
"""Writes the export definition of Ludora.dll: the entries of games/Ludora.def (the factory at
ordinal 373) followed by the public members of the TinyXML classes under this compiler's
decorated names, numbered from ordinal 1 in name order.

The members come from the symbols that libtinyxml.a defines (nm); whether a member is public
is read from the access sections of tinyxml.h. Virtual tables, type information and the
stream operators of the classes are exported as well.

   gen-ludora-def.py --nm NM --library libtinyxml.a --header tinyxml.h \
                     --template Ludora.def --output Ludora.def [--underscore]
--underscore: the target decorates C names with a leading underscore (i686).
"""
import argparse
import re
import subprocess
import sys

FACTORY_ORDINAL = 373
CLASS_PREFIX = "TiXml"


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    return re.sub(r"//[^\n]*", " ", text)


def class_bodies(text):
    """(class name, body text with nested braces removed, default access) per class definition."""
    for m in re.finditer(r"\b(class|struct)\s+(\w+)\s*(:[^{;]*)?\{", text):
        depth, i, body = 1, m.end(), []
        while i < len(text) and depth:
            c = text[i]
            depth += (c == "{") - (c == "}")
            if depth == 1 and c != "{":
                body.append(c)
            elif depth == 0:
                break
            i += 1
        yield m.group(2), "".join(body), "public" if m.group(1) == "struct" else "private"


def section_names(section):
    names = set()
    for f in re.finditer(r"(\boperator\s*[^\s(]+|~?\b[A-Za-z_]\w*)\s*\(", section):
        names.add(re.sub(r"\s+", "", f.group(1)))
    for d in re.finditer(r"\b([A-Za-z_]\w*)\s*(\[[^\]]*\])?\s*;", section):
        names.add(d.group(1))
    return names


def class_members(header_text):
    """({class: names declared public}, {class: names declared in any section})."""
    public, declared = {}, {}
    for name, body, access in class_bodies(strip_comments(header_text)):
        pieces = re.split(r"\b(public|protected|private)\s*:", body)
        sections = [(access, pieces[0])] + list(zip(pieces[1::2], pieces[2::2]))
        for section_access, section in sections:
            names = section_names(section)
            declared.setdefault(name, set()).update(names)
            if section_access == "public":
                public.setdefault(name, set()).update(names)
            else:
                public.setdefault(name, set())
    return public, declared


def defined_symbols(nm, library, underscore):
    out = subprocess.run([nm, "-g", "--defined-only", library], check=True,
                         capture_output=True, text=True).stdout
    symbols = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) != 3 or parts[1] not in "TDRBW":
            continue
        name = parts[2]
        if underscore:
            if not name.startswith("_"):
                continue
            name = name[1:]
        if name.startswith("_Z"):
            symbols[name] = parts[1] in "DRB"
    return symbols


def demangle(names):
    out = subprocess.run(["c++filt"], input="\n".join(names), check=True,
                         capture_output=True, text=True).stdout
    return out.splitlines()


def exported(symbol, readable, public, declared):
    for prefix in ("vtable for ", "typeinfo for ", "typeinfo name for "):
        if readable.startswith(prefix):
            return readable[len(prefix):] in public
    if re.match(r"operator(<<|>>)\(.*TiXmlNode", readable):
        return True
    m = re.match(r"(" + CLASS_PREFIX + r"\w*)::(operator[^(]+|~?\w+)", readable)
    if not m or m.group(1) not in public:
        return False
    cls, member = m.group(1), re.sub(r"\s+", "", m.group(2))
    if member == "~" + cls and member not in declared.get(cls, ()):
        return True     # an implicit destructor is public
    return member in public[cls]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--nm", required=True)
    ap.add_argument("--library", required=True)
    ap.add_argument("--header", required=True)
    ap.add_argument("--template", required=True)
    ap.add_argument("--output", required=True)
    ap.add_argument("--underscore", action="store_true")
    args = ap.parse_args()

    public, declared = class_members(open(args.header, encoding="latin-1").read())
    public = {k: v for k, v in public.items() if k.startswith(CLASS_PREFIX)}
    symbols = defined_symbols(args.nm, args.library, args.underscore)
    names = sorted(symbols)
    chosen = [n for n, r in zip(names, demangle(names)) if exported(n, r, public, declared)]
    if not chosen or len(chosen) >= FACTORY_ORDINAL:
        sys.exit(f"gen-ludora-def: {len(chosen)} TinyXML exports do not fit below {FACTORY_ORDINAL}")

    lines = open(args.template, encoding="ascii").read().rstrip("\n").splitlines()
    for ordinal, name in enumerate(chosen, start=1):
        lines.append(f"    {name} @{ordinal}" + (" DATA" if symbols[name] else ""))
    with open(args.output, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
