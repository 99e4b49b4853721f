#!/usr/bin/env bash
# The README's "Shipping an installer" path, end to end: from a folder of
# original files to a signed, time-stamped image, with a throwaway certificate
# authority and code-signing certificate made here at run time and a local
# RFC 3161 service on 127.0.0.1 started and stopped here. Then: the image
# verifies against that authority with a good time stamp, passes the image
# checks, runs under Wine exactly like the unsigned image of the same payload,
# a byte changed in a payload resource breaks the signature, a signature made
# elsewhere re-attaches to the unsigned image byte for byte, and failing
# signing settings fail the build and leave no image.
#
# signed_release_test.sh SOURCE_DIR WORK_DIR PAYLOAD_DIR LZH_EXE OSSLSIGNCODE JOBS
#   SOURCE_DIR  the project (copied to WORK_DIR/src, without its build folder)
#   PAYLOAD_DIR a payload folder; its "_" files are unpacked to make the originals
#   LZH_EXE     the lzh tool (the Windows one, run under Wine)
set -uo pipefail

source_dir=$(cd "$1" && pwd) work=$2 reference_payload=$(cd "$3" && pwd) lzh_exe=$(realpath "$4") osslsigncode=$5 jobs=$6
here=$(cd "$(dirname "$0")" && pwd)
rows_file=$source_dir/payload_table/payload_rows.def
template_prefix=${WINEPREFIX:-$source_dir/build/wineprefix}
mapfile -t files < <(sed -n 's/^PAYLOAD_ROW("[^"]*", "\([^"]*\)")$/\1/p' "$rows_file")
[ ${#files[@]} -eq 23 ] || { echo "cannot read the 23 rows of $rows_file"; exit 1; }
echo "# $("$osslsigncode" --version 2>&1 | head -n 1 | sed "s/, using:$//"), $(openssl version)"

rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
pki=$work/pki tsa=$work/tsa src=$work/src
image=$src/build/win32/resources/bootstrapper.exe
tsa_pid=""
private_prefix=$work/prefix
cleanup() {
  [ -n "$tsa_pid" ] && kill "$tsa_pid" 2>/dev/null
  # The throwaway keys and passwords are not kept.
  rm -f "$pki"/*.key "$pki"/*.p12 "$pki"/*.pass "$tsa"/*.key
  if [ -d "$private_prefix" ]; then
    WINEPREFIX=$private_prefix wineserver -k 2>/dev/null
    rm -rf "$private_prefix"
  fi
}
trap cleanup EXIT

failures=0
step_failed=0
check() {  # check DESCRIPTION COMMAND...: records a failure when COMMAND fails
  local what=$1; shift
  if "$@"; then echo "ok - $what"; else echo "not ok - $what"; failures=$((failures + 1)); step_failed=1; fi
}
contains() { grep -qE -- "$2" "$1" || { echo "   $1 does not say: $2"; return 1; }; }
lacks() { ! grep -qE -- "$2" "$1" || { echo "   $1 says: $(grep -E -- "$2" "$1" | head -n 3)"; return 1; }; }
win_path() { echo "Z:${1//\//\\}"; }
lzh() { WINEPREFIX=$template_prefix wine "$lzh_exe" "$@" </dev/null; }

# --- A throwaway PKI (never kept): root CA, code-signing certificate, TSA certificate.
mkdir -p "$pki" "$tsa"
(
  set -e
  cd "$pki"
  password="release-test-$$-$RANDOM"
  printf '%s\n' "$password" >p12.pass
  printf 'not-the-password\n' >wrong.pass
  chmod 600 p12.pass wrong.pass
  for ca in ca other-ca; do
    openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out $ca.key 2>/dev/null
    openssl req -x509 -new -key $ca.key -sha256 -days 2 -subj "/CN=Throwaway Release Test Root ($ca)" \
      -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" -out $ca.crt
  done
  openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out leaf.key 2>/dev/null
  printf '%s\n' 'basicConstraints = critical, CA:FALSE' 'keyUsage = critical, digitalSignature' \
    'extendedKeyUsage = codeSigning' 'subjectKeyIdentifier = hash' 'authorityKeyIdentifier = keyid, issuer' >leaf.ext
  openssl req -new -key leaf.key -subj "/CN=Throwaway Release Test Code Signing" -out leaf.csr
  openssl x509 -req -in leaf.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 2 -sha256 -extfile leaf.ext \
    -out leaf.crt 2>/dev/null
  openssl pkcs12 -export -inkey leaf.key -in leaf.crt -certfile ca.crt -name "release test" \
    -passout file:p12.pass -out leaf.p12
  # The same key as an encrypted PEM file, with the same password.
  openssl pkey -in leaf.key -aes256 -passout file:p12.pass -out leaf-encrypted.key

  cd "$tsa"
  cp "$pki/ca.crt" .
  openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out tsa.key 2>/dev/null
  printf '%s\n' 'basicConstraints = critical, CA:FALSE' 'keyUsage = critical, digitalSignature' \
    'extendedKeyUsage = critical, timeStamping' 'subjectKeyIdentifier = hash' \
    'authorityKeyIdentifier = keyid, issuer' >tsa.ext
  openssl req -new -key tsa.key -subj "/CN=Throwaway Release Test TSA" -out tsa.csr
  openssl x509 -req -in tsa.csr -CA "$pki/ca.crt" -CAkey "$pki/ca.key" -CAcreateserial -days 2 -sha256 \
    -extfile tsa.ext -out tsa.crt 2>/dev/null
  echo 01 >tsa.serial
  cat >tsa.cnf <<'EOF'
[ tsa ]
default_tsa = tsa_config

[ tsa_config ]
dir               = .
serial            = $dir/tsa.serial
crypto_device     = builtin
signer_cert       = $dir/tsa.crt
certs             = $dir/ca.crt
signer_key        = $dir/tsa.key
signer_digest     = sha256
default_policy    = 1.3.6.1.4.1.55555.1
other_policies    = 1.3.6.1.4.1.55555.2
digests           = sha256, sha384, sha512
accuracy          = secs:1
ordering          = yes
tsa_name          = yes
ess_cert_id_chain = no
ess_cert_id_alg   = sha256
EOF
) || { echo "not ok - making the throwaway PKI"; exit 1; }
password=$(cat "$pki/p12.pass")
echo "ok - a throwaway root, code-signing and time-stamping certificate"

# --- The local time-stamping service; its first line is its URL.
coproc TSA { exec /usr/bin/python3 "$here/timestamp_server.py" "$tsa/tsa.cnf" 600 2>"$work/tsa.log"; }
tsa_pid=$TSA_PID
tsa_url=""
read -r -t 20 tsa_url <&"${TSA[0]}"
[[ "$tsa_url" == http://127.0.0.1:* ]] || { echo "not ok - the time-stamping service did not start"; exit 1; }
echo "ok - time-stamping service at $tsa_url"
# A dead service first: the services are tried in turn.
timestamp_urls="http://127.0.0.1:9/;$tsa_url"

# --- A vendor's originals: the payload's "_" files unpacked, under names with their own last letters.
originals=$work/originals payload=$work/payload
mkdir -p "$originals" "$payload"
original_name() {
  case $1 in
    *.ex_) echo "${1%_}e" ;; *.dl_) echo "${1%_}l" ;; *.hl_) echo "${1%_}p" ;; *.da_) echo "${1%_}t" ;;
    *_) echo "${1%_}x" ;; *) echo "$1" ;;
  esac
}
step_failed=0
packed_originals=()
for name in "${files[@]}"; do
  original=$(original_name "$name")
  if [ "$original" = "$name" ]; then
    cp "$reference_payload/$name" "$originals/$name" || step_failed=1
  else
    lzh unpack "$(win_path "$reference_payload/$name")" "$(win_path "$originals/$original")" >/dev/null ||
      step_failed=1
    packed_originals+=("$original")
  fi
done
# The README's packing step.
(
  cd "$originals" || exit 1
  lzh pack -d "$(win_path "$payload")" "${packed_originals[@]}" >"$work/pack.log" 2>&1 || exit 1
  for name in "${files[@]}"; do [[ $name == *_ ]] || cp "$name" "$payload/" || exit 1; done
) || step_failed=1
check "the originals packed into a payload folder of 23 files" test $step_failed -eq 0 -a "$(ls "$payload" | wc -l)" -eq 23

# --- The project as a vendor has it, built unsigned and then signed, as the README says.
mkdir -p "$src"
tar -C "$source_dir" --exclude=./build --exclude=./.git -cf - . | tar -C "$src" -xf -
configure() { (cd "$src" && cmake --preset win32 -DPAYLOAD_DIR="$payload" "$@") >>"$work/configure.log" 2>&1; }
build() { (cd "$src" && cmake --build --preset win32 --target bootstrapper -j"$jobs") >"$work/$1.log" 2>&1; }
# The files the strip and sign steps write before renaming them into place.
no_temporary_files() {
  [ -z "$(find "$src/build/win32/resources" -maxdepth 1 \( -name '*.signing' -o -name '*.stripping' -o -name '*.new' \))" ]
}

check "configure without signing settings" configure -DOSSLSIGNCODE_EXECUTABLE="$osslsigncode"
check "build the unsigned image" build unsigned
cp "$image" "$work/unsigned.exe"
check "the unsigned image carries no signature" test "$("$osslsigncode" verify -in "$work/unsigned.exe" >/dev/null 2>&1; echo $?)" -ne 0

check "configure with the signing settings" configure \
  -DSIGN_PKCS12="$pki/leaf.p12" -DSIGN_PASSWORD_FILE="$pki/p12.pass" -DSIGN_TIMESTAMP_URLS="$timestamp_urls" \
  "-DSIGN_DESCRIPTION=Quenmarix PreInstall-Setup" -DSIGN_INFO_URL=https://example.invalid/setup \
  -DSIGN_VERIFY_CAFILE="$pki/ca.crt"
check "build the signed image" build signed
check "the build signed and verified it" contains "$work/signed.log" 'Signed and verified .*bootstrapper.exe \(SHA-256, time stamp [A-Z][a-z]{2} '
check "the signed image is executable" test -x "$image"
check "its symbols are beside it" test -s "$image.debug"
check "no temporary file is left" no_temporary_files
check "the password is in no build file and no log" \
  test -z "$(grep -rlF -- "$password" "$src/build/win32" "$work"/*.log 2>/dev/null)"
cp "$image" "$work/signed.exe"

"$osslsigncode" verify -CAfile "$pki/ca.crt" -TSA-CAfile "$pki/ca.crt" -in "$work/signed.exe" >"$work/verify.txt" 2>&1
check "the signed image verifies against the test root" test $? -eq 0
check "a good signature" contains "$work/verify.txt" '^Signature verification: ok'
check "with SHA-256" contains "$work/verify.txt" 'Message digest algorithm *: SHA256'
check "a good time stamp" contains "$work/verify.txt" '^Timestamp Server Signature verification: ok'
check "the description and link" contains "$work/verify.txt" 'Text description: Quenmarix PreInstall-Setup'
check "the link" contains "$work/verify.txt" 'URL description: https://example.invalid/setup'
check "a correct PE checksum" lacks "$work/verify.txt" 'invalid PE checksum|PE checksum.*MISMATCH'
"$osslsigncode" verify -in "$work/signed.exe" >"$work/verify-system.txt" 2>&1
check "it does not verify against the system roots" test $? -ne 0
check "the image checks pass on the signed image" /usr/bin/python3 "$source_dir/tests/image/check_image.py" \
  "$work/signed.exe" "$payload" "$rows_file" "$source_dir/resources/bootstrapper.manifest" "$src" "$work" "$source_dir"

# Signing adds the certificate table at the end and changes two header fields, nothing else.
check "signing changed only the checksum and the certificate entry" /usr/bin/python3 - "$work/unsigned.exe" "$work/signed.exe" <<'EOF'
import sys, pefile
unsigned, signed = (open(p, "rb").read() for p in sys.argv[1:3])
pe = pefile.PE(data=signed, fast_load=True)
checksum = pe.OPTIONAL_HEADER.get_field_absolute_offset("CheckSum")
entry = pe.OPTIONAL_HEADER.DATA_DIRECTORY[4].get_file_offset()
head = bytearray(signed[:len(unsigned)])
head[checksum:checksum + 4] = unsigned[checksum:checksum + 4]
head[entry:entry + 8] = unsigned[entry:entry + 8]
sys.exit(0 if head == unsigned and len(signed) > len(unsigned) else "the images differ elsewhere")
EOF

# --- The key stays elsewhere: a signature made from the same image re-attaches byte for byte.
"$osslsigncode" extract-signature -in "$work/signed.exe" -out "$work/bootstrapper.sig" >"$work/detached.log" 2>&1
"$osslsigncode" attach-signature -sigin "$work/bootstrapper.sig" -CAfile "$pki/ca.crt" -TSA-CAfile "$pki/ca.crt" \
  -in "$work/unsigned.exe" -out "$work/attached.exe" >>"$work/detached.log" 2>&1
check "the extracted signature re-attaches to the unsigned image" cmp "$work/attached.exe" "$work/signed.exe"
if "$osslsigncode" extract-data -h sha256 -in "$work/unsigned.exe" -out "$work/data.der" >>"$work/detached.log" 2>&1; then
  "$osslsigncode" sign -pkcs12 "$pki/leaf.p12" -readpass "$pki/p12.pass" -h sha256 -ts "$tsa_url" \
    -in "$work/data.der" -out "$work/data-signed.der" >>"$work/detached.log" 2>&1
  "$osslsigncode" attach-signature -sigin "$work/data-signed.der" -CAfile "$pki/ca.crt" -TSA-CAfile "$pki/ca.crt" \
    -in "$work/unsigned.exe" -out "$work/attached-data.exe" >>"$work/detached.log" 2>&1
  "$osslsigncode" verify -CAfile "$pki/ca.crt" -TSA-CAfile "$pki/ca.crt" -in "$work/attached-data.exe" \
    >"$work/verify-data.txt" 2>&1
  check "a signature made from the image's digest alone (extract-data) attaches and verifies" \
    contains "$work/verify-data.txt" '^Timestamp Server Signature verification: ok'
else
  echo "# this osslsigncode has no extract-data: the digest-only flow is not tried"
fi

# --- A byte changed in a payload resource breaks the signature.
/usr/bin/python3 - "$work/signed.exe" "$work/damaged.exe" <<'EOF'
import sys, pefile
pe = pefile.PE(sys.argv[1])
files = next(t for t in pe.DIRECTORY_ENTRY_RESOURCE.entries if t.name is not None and str(t.name) == "FILE")
largest = max((lang.data.struct for name in files.directory.entries for lang in name.directory.entries),
              key=lambda struct: struct.Size)
data = bytearray(pe.__data__)
offset = pe.get_offset_from_rva(largest.OffsetToData) + largest.Size // 2
data[offset] ^= 0x01
open(sys.argv[2], "wb").write(data)
EOF
"$osslsigncode" verify -CAfile "$pki/ca.crt" -TSA-CAfile "$pki/ca.crt" -in "$work/damaged.exe" >"$work/verify-damaged.txt" 2>&1
check "a byte changed in a payload resource fails verification" test $? -ne 0
check "as a digest mismatch" contains "$work/verify-damaged.txt" 'MISMATCH'

# --- Under Wine, in a private prefix: the signed image does exactly what the unsigned one does.
rm -rf "$private_prefix"
cp -a "$template_prefix" "$private_prefix"
export WINEPREFIX=$private_prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
wineserver -p
wineboot </dev/null >/dev/null 2>&1
# Each run makes its folder, Inst-<32 hexadecimal digits>, in the machine's
# temporary folder, and removes it once the demo setup engine has ended with 0;
# the engine leaves copies of the files it found and installed in a record
# folder. The bootstrapper ends after the engine, so the record is complete then.
base=$WINEPREFIX/drive_c/windows/temp
run_image() {  # run_image IMAGE NAME: the exit code and every file's sha256 in NAME.txt
  local record=$work/$2-record rc folder run
  rm -rf "$base"/Inst-* "$record"
  mkdir -p "$record"
  DEMO_ENGINE_RECORD="Z:${record//\//\\}" timeout 600 wine "$1" </dev/null >/dev/null 2>&1
  rc=$?
  folder=$record/extraction-folder
  # The engine's report names its folder, whose random name differs from run to run.
  run=$(tr -d '\r' <"$folder/SetupReport.txt" 2>/dev/null | sed -n 's/^Working directory: .*\\\(Inst-[0-9a-f]\{32\}\)\\.*$/\1/p')
  { echo "exit $rc"
    (cd "$folder" 2>/dev/null && sha256sum -- * | grep -v ' SetupReport.txt$' | sort -k 2
     [ -e SetupReport.txt ] && echo "$(sed "s/$run/Inst-RUN/g" SetupReport.txt | sha256sum | cut -d' ' -f1)  SetupReport.txt (folder name aside)")
    ls "$base" | grep -E '^Inst-[0-9a-f]{32}$' | sed 's/^/left: /'
  } >"$work/$2.txt"
}
run_image "$work/unsigned.exe" run-unsigned
run_image "$work/signed.exe" run-signed
check "the unsigned image ends with exit code 0" contains "$work/run-unsigned.txt" '^exit 0$'
check "the signed image runs exactly like the unsigned one (exit code, files, sha256)" \
  cmp "$work/run-unsigned.txt" "$work/run-signed.txt"
check "the extraction folder held the 23 files, Setup.exe and SetupReport.txt, and is gone" \
  test "$(($(wc -l <"$work/run-signed.txt") - 1))" -eq 25
(cd "$payload" && sha256sum -- * | sort -k 2) >"$work/payload-sums.txt"
check "the 23 files are the payload, byte for byte" \
  test -z "$(grep -vxF -f "$work/run-signed.txt" "$work/payload-sums.txt")"
check "Setup.exe is the original setup engine" \
  contains "$work/run-signed.txt" "^$(sha256sum <"$originals/Setup.exe" | cut -d' ' -f1)  Setup.exe$"
wineserver -k 2>/dev/null
export WINEPREFIX=$template_prefix

# --- The PEM form: certificate chain and an encrypted key with its password file.
check "configure with SIGN_CERT and SIGN_KEY" configure -DSIGN_PKCS12= -DSIGN_CERT="$pki/leaf.crt" \
  -DSIGN_KEY="$pki/leaf-encrypted.key" -DSIGN_PASSWORD_FILE="$pki/p12.pass"
check "build, signed with the PEM files" build signed-pem
"$osslsigncode" verify -CAfile "$pki/ca.crt" -TSA-CAfile "$pki/ca.crt" -in "$image" >"$work/verify-pem.txt" 2>&1
check "the PEM-signed image verifies with a good time stamp" \
  contains "$work/verify-pem.txt" '^Timestamp Server Signature verification: ok'

# --- Failures: each fails the build and leaves no image (the signed one from before included).
failing_build() {  # failing_build NAME SETTINGS...: configure, build; the build must fail and leave nothing
  local name=$1; shift
  configure "$@" || { echo "   configure failed"; return 1; }
  if build "failing-$name"; then echo "   the build succeeded"; return 1; fi
  [ ! -e "$image" ] || { echo "   $image is left"; return 1; }
  no_temporary_files || { echo "   a temporary file is left"; return 1; }
}
check "a wrong password fails the build and leaves no image" failing_build wrong-password \
  -DSIGN_CERT= -DSIGN_KEY= -DSIGN_PKCS12="$pki/leaf.p12" -DSIGN_PASSWORD_FILE="$pki/wrong.pass"
check "a signature that does not verify against SIGN_VERIFY_CAFILE fails the build" failing_build other-root \
  -DSIGN_PASSWORD_FILE="$pki/p12.pass" -DSIGN_VERIFY_CAFILE="$pki/other-ca.crt"
check "no reachable time-stamping service fails the build" failing_build no-tsa \
  -DSIGN_VERIFY_CAFILE="$pki/ca.crt" -DSIGN_TIMESTAMP_URLS=http://127.0.0.1:9/
# A password given as a setting is refused and not kept.
(cd "$src" && cmake --preset win32 -DSIGN_PASSWORD=not-kept) >"$work/password-setting.log" 2>&1
check "SIGN_PASSWORD is refused" test $? -ne 0
check "and not kept in the cache" lacks "$src/build/win32/CMakeCache.txt" 'not-kept'

echo "$failures failed"
[ $failures -eq 0 ]
