# Sourced by the signing scripts of the tests: a throwaway test CA in $work (which the caller
# makes and removes) and the helpers that sign and tamper with copies of programs.
#   make_ca                     the CA "Velmora Test Root CA"
#   make_signer NAME STEM       a code-signing certificate for NAME, issued by the CA
#   sign STEM INPUT OUTPUT      OUTPUT is INPUT signed with STEM's certificate (osslsigncode)
#   tamper INPUT OUTPUT         OUTPUT is INPUT with one letter of its marker text changed

make_ca() {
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
}

make_signer() {   # name file-stem
    openssl req -newkey rsa:2048 -nodes -keyout "$work/$2.key" -out "$work/$2.csr" \
        -subj "/O=$1/CN=$1" 2>/dev/null
    openssl x509 -req -in "$work/$2.csr" -CA "$work/ca.crt" -CAkey "$work/ca.key" \
        -set_serial "0x$(openssl rand -hex 8)" -days 30 -extfile "$work/ext.cnf" \
        -extensions codesign -out "$work/$2.crt" 2>/dev/null
    cat "$work/$2.crt" "$work/ca.crt" >"$work/$2.chain"
}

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
