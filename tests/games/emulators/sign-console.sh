#!/usr/bin/env bash
# Signs copies of the console stand-in and of the library stand-in with a throwaway test CA
# (tests/signing/test-ca.sh).
#   sign-console.sh OUT_DIR CONSOLE_EXE LIBRARY_DLL
# OUT_DIR receives ldconsole_signed.exe ("Velmora Test Signer"), ldconsole_other.exe ("Other
# Test Vendor"), ldconsole_unsigned.exe (as built), ldconsole_tampered.exe (the signed copy
# with its marker text changed afterwards) and library_signed.exe (the library signed by
# "Velmora Test Signer" under a program's name).
set -euo pipefail
out=$1 console=$2 library=$3
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/../../signing/test-ca.sh"
make_ca
make_signer "Velmora Test Signer" velmora
make_signer "Other Test Vendor" other
sign velmora "$console" "$out/ldconsole_signed.exe"
sign other "$console" "$out/ldconsole_other.exe"
cp "$console" "$out/ldconsole_unsigned.exe"
tamper "$out/ldconsole_signed.exe" "$out/ldconsole_tampered.exe"
sign velmora "$library" "$out/library_signed.exe"
