#!/usr/bin/env bash
# Signs copies of the console stand-in with a throwaway test CA (tests/signing/test-ca.sh).
#   sign-console.sh OUT_DIR CONSOLE_EXE
# OUT_DIR receives ldconsole_signed.exe ("Velmora Test Signer"), ldconsole_other.exe ("Other
# Test Vendor"), ldconsole_unsigned.exe (as built) and ldconsole_tampered.exe (the signed copy
# with its marker text changed afterwards).
set -euo pipefail
out=$1 console=$2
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
