#!/usr/bin/env bash
# Signing of the Windows packages with a throwaway certificate made here (openssl):
# the program and the MSI signed by the build's own step verify against that
# certificate (osslsigncode verify); without a certificate the step says the file is
# unsigned and leaves it as it was, with a wrong password it fails and leaves it too.
# The MSI's File table carries the program's and the loader's versions, and the
# loader it installs is Microsoft's file unchanged.
#
#   signing_test.sh PACKAGE_STEPS STAGED_EXE STAGED_LOADER MSI MICROSOFT_LOADER VERSION WORK
set -euo pipefail
steps=$1 staged_exe=$2 staged_loader=$3 msi=$4 loader=$5 version=$6 work=$7
rm -rf "$work" && mkdir -p "$work" && cd "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }
unset CDM_SIGN_PFX CDM_SIGN_PFX_PASSWORD

cp "$staged_exe" program.exe
cp "$msi" package.msi

# No certificate: said, and nothing changed.
out=$(cmake -DSTEP=sign -DFILE=program.exe -P "$steps" 2>&1)
grep -q "program.exe is unsigned: no certificate given" <<<"$out" || fail "no unsigned notice: $out"
cmp -s program.exe "$staged_exe" || fail "the unsigned program changed"

# A throwaway code-signing certificate and its PKCS#12 file.
openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2 \
  -subj "/CN=Brelvanth CDM Studio test signer" -addext "extendedKeyUsage=codeSigning" \
  -addext "keyUsage=digitalSignature" >/dev/null 2>&1
openssl pkcs12 -export -out signer.pfx -inkey key.pem -in cert.pem -passout pass:'s3cret pass' >/dev/null 2>&1

# A wrong password: the step fails and the file stays as it was.
if CDM_SIGN_PFX=$PWD/signer.pfx CDM_SIGN_PFX_PASSWORD=wrong cmake -DSTEP=sign -DFILE=program.exe -P "$steps" \
  >wrong.txt 2>&1; then
  fail "signing with a wrong password succeeded"
fi
cmp -s program.exe "$staged_exe" || fail "a failed signing changed the program"
[[ -z $(ls -d program.exe.sign-* 2>/dev/null) ]] || fail "the password's folder was left behind"

# Signed, both files verify against the certificate.
for file in program.exe package.msi; do
  out=$(CDM_SIGN_PFX=$PWD/signer.pfx CDM_SIGN_PFX_PASSWORD='s3cret pass' cmake -DSTEP=sign -DFILE=$file -P "$steps" 2>&1)
  grep -q "$file signed" <<<"$out" || fail "$file: $out"
  [[ -z $(ls -d $file.sign-* 2>/dev/null) ]] || fail "the password's folder was left behind for $file"
  osslsigncode verify -CAfile cert.pem -in $file >verify-$file.txt 2>&1 || { cat verify-$file.txt >&2; fail "$file does not verify"; }
  grep -q "Signature verification: ok" verify-$file.txt || { cat verify-$file.txt >&2; fail "$file: no ok"; }
  grep -q "Brelvanth CDM Studio test signer" verify-$file.txt || fail "$file: signer not named"
done
# An unsigned file does not verify.
if osslsigncode verify -CAfile cert.pem -in "$staged_exe" >/dev/null 2>&1; then fail "the unsigned program verifies"; fi

# The MSI's File table: versions of the program and the loader; the loader unchanged.
table=$(msiinfo export "$msi" File)
grep -qP "^AppExe\t.*\t${version//./\\.}\.0\t" <<<"$table" || fail "program's version missing: $table"
grep -qP "^Loader\t.*\t[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+\t" <<<"$table" || fail "loader's version missing: $table"
cmp -s "$staged_loader" "$loader" || fail "the packaged loader is not Microsoft's file"
echo "signing: all checks passed"
