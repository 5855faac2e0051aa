#!/usr/bin/env bash
# Makes the throwaway certificates of the loopback TLS listeners and has the Wine prefix trust
# their CA. Run by tools/wine-session.sh once per session, with WINEPREFIX and WINELOADER set;
# the keys live in the session's folder and go with it.
#   make-tls.sh DIR
# DIR receives, each as NAME.crt and NAME.key:
#   trusted     "localhost" and 127.0.0.1, issued by the CA the prefix trusts
#   unknown_ca  "localhost" and 127.0.0.1, issued by a CA nobody trusts
#   wrong_host  only "elsewhere.velmora.invalid", issued by the trusted CA
#   expired     "localhost" and 127.0.0.1, issued by the trusted CA, valid only in 2020
# and ca.crt, the trusted CA. Only that CA goes into the prefix's machine root store.
set -euo pipefail
dir=$1
mkdir -p "$dir"
cd "$dir"

# RSA keys: Wine's crypt32 refuses an ECDSA certificate signature whose r or s is shorter than
# the curve's size (one signature in about 120), which would make the tests fail by chance.
make_ca() {   # stem common-name
    openssl req -x509 -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.crt" -days 30 \
        -subj "/CN=$2" -addext "basicConstraints=critical,CA:TRUE" \
        -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
}

# A server certificate through `openssl ca`, which alone can set dates in the past.
issue() {   # stem ca-stem host start end
    local stem=$1 ca=$2 host=$3 start=$4 end=$5
    local names="DNS:$host"
    [ "$host" = localhost ] && names="DNS:localhost,IP:127.0.0.1"
    rm -rf "db-$stem" && mkdir "db-$stem" && : >"db-$stem/index.txt"
    cat >"db-$stem/ca.cnf" <<CNF
[ca]
default_ca = issuer
[issuer]
database = db-$stem/index.txt
new_certs_dir = db-$stem
serial = db-$stem/serial
default_md = sha256
policy = anything
copy_extensions = none
unique_subject = no
[anything]
commonName = supplied
[server]
basicConstraints = critical,CA:FALSE
keyUsage = critical,digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = $names
CNF
    openssl rand -hex 8 >"db-$stem/serial"
    openssl req -newkey rsa:2048 -nodes -keyout "$stem.key" -out "$stem.csr" \
        -subj "/CN=$host" 2>/dev/null
    openssl ca -batch -config "db-$stem/ca.cnf" -extensions server -cert "$ca.crt" \
        -keyfile "$ca.key" -in "$stem.csr" -out "$stem.crt" -notext \
        -startdate "$start" -enddate "$end" 2>/dev/null
    rm -rf "db-$stem" "$stem.csr"
}

yesterday=$(date -u -d '-1 day' +%Y%m%d%H%M%SZ)
later=$(date -u -d '+30 days' +%Y%m%d%H%M%SZ)
make_ca ca "Velmora Test TLS Root"
make_ca other_ca "Velmora Unknown TLS Root"
issue trusted ca localhost "$yesterday" "$later"
issue unknown_ca other_ca localhost "$yesterday" "$later"
issue wrong_host ca elsewhere.velmora.invalid "$yesterday" "$later"
issue expired ca localhost 20200101000000Z 20200201000000Z
rm -f ca.key other_ca.key other_ca.crt

# The machine root store of the prefix keeps each certificate as a value "Blob" under its SHA-1
# thumbprint: the encoded certificate as property 32 (the certificate itself), serialised as
# property id, 1, length, bytes.
der=$(openssl x509 -in ca.crt -outform DER | od -An -v -tx1 | tr -d ' \n')
thumb=$(openssl x509 -in ca.crt -noout -fingerprint -sha1 | sed 's/.*=//; s/://g')
blob=$(python3 -c 'import struct,sys; d=bytes.fromhex(sys.argv[1]); print((struct.pack("<III", 32, 1, len(d)) + d).hex())' "$der")
"$WINELOADER" reg add "HKLM\\Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\$thumb" \
    /v Blob /t REG_BINARY /d "$blob" /f >/dev/null
