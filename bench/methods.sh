#!/bin/sh
# Whole-process decoding of one member: qv_methods (through methods_decode)
# against 7-Zip's `7z x -so`, in the same run, on the same archives, both
# writing to /dev/null. The member is 32 MiB of text (C headers, then the
# project's own sources repeated) packed by 7z in each method it writes that
# qv_methods decodes, and stored under WinZip AES-256 and ZipCrypto for the
# decryption alone. Prints the median times and their ratio.
#   bench/methods.sh [BUILD_DIR]        (default build/release)
# Needs hyperfine and 7z.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
decode=$build/bench/methods_decode
if [ ! -x "$decode" ]; then
  (cd "$root" && cmake --preset release >/dev/null && cmake --build --preset release --target methods_decode)
fi
for tool in hyperfine 7z; do
  command -v "$tool" >/dev/null 2>&1 || { echo "methods.sh: $tool is needed" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/qv-methods-XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

size=$((32 * 1024 * 1024))
cd "$work"
cat /usr/include/*.h "$root"/*/*.cpp "$root"/*/*.h >seed.txt 2>/dev/null || true
: >text.txt
while [ "$(stat -c %s text.txt)" -lt "$size" ]; do cat seed.txt >>text.txt; done
truncate -s "$size" text.txt
7z a -tzip -mm=BZip2 bzip2.zip text.txt >/dev/null
7z a -tzip -mm=LZMA lzma.zip text.txt >/dev/null
7z a -tzip -mm=XZ xz.zip text.txt >/dev/null
7z a -tzip -mm=PPMd ppmd.zip text.txt >/dev/null
7z a -tzip -mm=Copy -mem=AES256 -pbench aes256.zip text.txt >/dev/null
7z a -tzip -mm=Copy -mem=ZipCrypto -pbench zipcrypto.zip text.txt >/dev/null

runs=${RUNS:-5}
printf '%-14s %12s %10s %7s\n' archive "qv_methods ms" "7z ms" ratio
for name in bzip2 lzma xz ppmd aes256 zipcrypto; do
  password=
  case $name in aes256|zipcrypto) password=bench ;; esac
  "$decode" "$name.zip" $password | cmp -s - text.txt || { echo "methods.sh: $name decodes wrong" >&2; exit 1; }
  hyperfine --runs "$runs" --warmup 1 --export-json "$name.json" --style none \
    "$decode $name.zip $password >/dev/null" "7z x -so ${password:+-p$password} $name.zip >/dev/null" >/dev/null
  python3 - "$name" "$name.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[2]))["results"]
ours, peer = (x["median"] * 1000 for x in r)
print(f"{sys.argv[1]:<14} {ours:12.1f} {peer:10.1f} {ours / peer:7.2f}")
PY
done
