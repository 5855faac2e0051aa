#!/usr/bin/env bash
# Makes a throwaway test CA with two code-signing certificates and signs copies of the
# stand-in programs with osslsigncode, for the tests of signature checks.
#   sign-stand-ins.sh OUT_DIR NEWER_EXE SAME_EXE X86_EXE
# OUT_DIR receives:
#   newer_signed.exe    NEWER_EXE signed by "Velmora Test Signer" (the name the tests configure)
#   newer_other.exe     NEWER_EXE signed by "Other Test Vendor"
#   newer_unsigned.exe  NEWER_EXE as built
#   newer_tampered.exe  newer_signed.exe with one byte of its marker text changed afterwards
#   same_signed.exe     SAME_EXE signed by "Velmora Test Signer"
#   x86_signed.exe      X86_EXE (a 32-bit image) signed by "Velmora Test Signer"
#   x86_tampered.exe    x86_signed.exe with its marker text changed
set -euo pipefail
out=$1 newer=$2 same=$3 x86=$4
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/ext.cnf" <<'CNF'
[codesign]
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=codeSigning
authorityKeyIdentifier=keyid
CNF

openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/ca.key" -out "$work/ca.crt" -days 30 \
    -subj "/CN=Velmora Test Root CA" -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null

make_signer() {   # name file-stem
    openssl req -newkey rsa:2048 -nodes -keyout "$work/$2.key" -out "$work/$2.csr" \
        -subj "/O=$1/CN=$1" 2>/dev/null
    openssl x509 -req -in "$work/$2.csr" -CA "$work/ca.crt" -CAkey "$work/ca.key" \
        -set_serial "0x$(openssl rand -hex 8)" -days 30 -extfile "$work/ext.cnf" \
        -extensions codesign -out "$work/$2.crt" 2>/dev/null
    cat "$work/$2.crt" "$work/ca.crt" >"$work/$2.chain"
}
make_signer "Velmora Test Signer" velmora
make_signer "Other Test Vendor" other

sign() {   # signer-stem input output
    rm -f "$3"
    osslsigncode sign -certs "$work/$1.chain" -key "$work/$1.key" -h sha256 \
        -in "$2" -out "$3" >/dev/null
}

# Changes one letter of the marker text: the digest no longer matches, the program still runs.
tamper() {   # input output
    python3 - "$1" "$2" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
at = data.find(b"velmora stand-in marker")
if at < 0:
    sys.exit("marker not found in " + sys.argv[1])
data[at + 8] = ord("S")
open(sys.argv[2], "wb").write(bytes(data))
PY
}

sign velmora "$newer" "$out/newer_signed.exe"
sign other "$newer" "$out/newer_other.exe"
cp "$newer" "$out/newer_unsigned.exe"
tamper "$out/newer_signed.exe" "$out/newer_tampered.exe"
sign velmora "$same" "$out/same_signed.exe"
sign velmora "$x86" "$out/x86_signed.exe"
tamper "$out/x86_signed.exe" "$out/x86_tampered.exe"
cp "$work/ca.crt" "$out/test-ca.crt"
