#!/bin/sh
# Whole-process extraction: qvtool extract -q against Info-ZIP unzip -o -qq,
# in the same run, on the same archives, into tmpfs (or a temporary folder).
# The archives hold the corpora of extract_corpus (50 MiB of text, 50 MiB
# of binaries, 64 MiB in 1433 files), packed by qvtool pack --zip in each
# method: a one-member text archive, a one-member binary archive and a
# many-member archive per method (unzip -t checks every one). Prints the
# median times, their ratio and the target of each method, and the peak
# memory of qvtool extract on the largest archive.
#   bench/extract.sh [BUILD_DIR]        (default build/release)
# Needs hyperfine and unzip; /usr/bin/time for the memory figure.
set -eu
name=extract
targets="qvtool extract_corpus"
. "$(dirname "$0")/against_unzip.sh"

echo "building the corpora and the archives in $work (about a minute)"
"$corpus_tool" "$work/corpus"
for method in store deflate shrink implode; do
  for corpus in text binary many; do
    zip=$work/$corpus-$method.zip
    "$qvtool" pack --zip --method "$method" "$work/corpus/$corpus" "$zip" >/dev/null
    unzip -tqq "$zip" >/dev/null || { echo "extract.sh: unzip -t fails on $zip" >&2; exit 1; }
  done
done

runs=${RUNS:-7}
printf '%-22s %10s %10s %7s %7s\n' archive "qvtool ms" "unzip ms" ratio target
for method in store deflate shrink implode; do
  case $method in
    store) target=0.3 ;;
    deflate) target=0.6 ;;
    shrink) target=0.4 ;;
    implode) target=0.5 ;;
  esac
  for corpus in text binary many; do
    zip=$work/$corpus-$method.zip
    hyperfine -N --warmup 1 --runs "$runs" --style none --prepare "rm -rf $out/q $out/u" \
      --export-csv "$work/times.csv" \
      -n qvtool "$qvtool extract -q -d $out/q $zip" \
      -n unzip "unzip -o -qq $zip -d $out/u" >/dev/null 2>&1
    # Columns: command,mean,stddev,median,user,system,min,max.
    awk -F, -v name="$corpus-$method.zip" -v target="$target" '
      NR == 2 { q = $4 } NR == 3 { u = $4 }
      END { r = q / u; printf "%-22s %10.1f %10.1f %7.2f %7s%s\n", name, q * 1000, u * 1000, r, target,
            r <= target ? "" : "  over" }' "$work/times.csv"
  done
done
rm -rf "$out/q" "$out/u"

if [ -x /usr/bin/time ]; then
  largest=$(ls -S "$work"/*.zip | head -n 1)
  q=$(/usr/bin/time -f %M "$qvtool" extract -q -d "$out/q" "$largest" 2>&1 >/dev/null | tail -n 1)
  u=$(/usr/bin/time -f %M unzip -o -qq "$largest" -d "$out/u" 2>&1 >/dev/null | tail -n 1)
  echo "peak resident memory on $(basename "$largest") ($(wc -c <"$largest") bytes): qvtool $q KiB, unzip $u KiB"
fi
