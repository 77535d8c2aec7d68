#!/bin/sh
# Whole-process Inflate against in-memory peers: qvtool extract -q of one
# deflated member (50 MiB of text, 50 MiB of binaries: extract_corpus,
# packed by qvtool pack --zip and checked by unzip -t) into tmpfs, against
# libdeflate (libdeflate_deflate_decompress + libdeflate_crc32) and zlib
# (inflate + crc32) on the same member with everything in memory
# (inflate_peers), in the same run. ROUNDS rounds (default 5) of RUNS runs
# each (default 5); every round prints the medians and the rate ratios
# (ours / the peer's), and the end the spread of the ratio to libdeflate.
#   bench/inflate_extract.sh [BUILD_DIR]        (default build/release)
# Needs hyperfine and unzip.
set -eu
name=inflate-extract
targets="qvtool extract_corpus inflate_peers"
. "$(dirname "$0")/against_unzip.sh"
peers=$build/bench/inflate_peers

echo "building the corpora and the archives in $work"
"$corpus_tool" "$work/corpus" >/dev/null
for corpus in text binary; do
  "$qvtool" pack --zip --method deflate "$work/corpus/$corpus" "$work/$corpus.zip" >/dev/null
  unzip -tqq "$work/$corpus.zip" >/dev/null || { echo "inflate_extract.sh: unzip -t fails on $corpus.zip" >&2; exit 1; }
done

rounds=${ROUNDS:-5}
runs=${RUNS:-5}
printf '%-7s %5s %11s %14s %8s %9s %9s\n' corpus round "qvtool ms" "libdeflate ms" "zlib ms" "/libdefl" "/zlib"
for corpus in text binary; do
  zip=$work/$corpus.zip
  round=1
  while [ "$round" -le "$rounds" ]; do
    hyperfine -N --warmup 1 --runs "$runs" --style none --prepare "rm -rf $out/q" \
      --export-csv "$work/times.csv" -n qvtool "$qvtool extract -q -d $out/q $zip" >/dev/null 2>&1
    "$peers" "$zip" "$runs" >"$work/peers.txt"
    # times.csv columns: command,mean,stddev,median,user,system,min,max.
    awk -v corpus="$corpus" -v round="$round" '
      FNR == 1 { file++ }
      file == 1 && FNR == 2 { split($0, f, ","); q = f[4] }
      file == 2 && $1 == "libdeflate" { l = $2 }
      file == 2 && $1 == "zlib" { z = $2 }
      END { printf "%-7s %5d %11.1f %14.1f %8.1f %9.2f %9.2f\n", corpus, round, q * 1000, l * 1000, z * 1000, l / q, z / q }' \
      "$work/times.csv" "$work/peers.txt" | tee -a "$work/rounds.txt"
    round=$((round + 1))
  done
done
awk '{ r = $6; if (!($1 in lo) || r < lo[$1]) lo[$1] = r; if (!($1 in hi) || r > hi[$1]) hi[$1] = r }
     END { for (c in lo) printf "%s: rate ratio to libdeflate %.2f-%.2f (target 0.8)\n", c, lo[c], hi[c] }' "$work/rounds.txt"
