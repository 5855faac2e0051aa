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

source "$(dirname "$0")/test-ca.sh"
make_ca
make_signer "Velmora Test Signer" velmora
make_signer "Other Test Vendor" other

sign velmora "$newer" "$out/newer_signed.exe"
sign other "$newer" "$out/newer_other.exe"
cp "$newer" "$out/newer_unsigned.exe"
tamper "$out/newer_signed.exe" "$out/newer_tampered.exe"
sign velmora "$same" "$out/same_signed.exe"
sign velmora "$x86" "$out/x86_signed.exe"
tamper "$out/x86_signed.exe" "$out/x86_tampered.exe"
cp "$work/ca.crt" "$out/test-ca.crt"
