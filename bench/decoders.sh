#!/bin/sh
# Whole-process speed of the decoders that have no in-memory peer: one
# shrunk member and one imploded member in each of the four forms (4K or 8K
# dictionary, with or without the literal tree), 50 MiB of text and 50 MiB
# of binaries each (extract_corpus), packed by qvtool pack --zip and checked
# by unzip -t. qvtool extract -q against Info-ZIP unzip -o -qq in the same
# run, into tmpfs; prints the median times, their ratio and the target.
#   bench/decoders.sh [BUILD_DIR]        (default build/release)
# Needs hyperfine and unzip. RUNS (default 7) sets the runs per command.
set -eu
name=decoders
targets="qvtool extract_corpus"
. "$(dirname "$0")/against_unzip.sh"

echo "building the corpora and the archives in $work"
"$corpus_tool" "$work/corpus" >/dev/null
archives=""
for corpus in text binary; do
  "$qvtool" pack --zip --method shrink "$work/corpus/$corpus" "$work/$corpus-shrink.zip" >/dev/null
  archives="$archives $corpus-shrink"
  for dictionary in 4k 8k; do
    for literals in yes no; do
      name=$corpus-implode-$dictionary-literals-$literals
      "$qvtool" pack --zip --method implode --implode-dictionary $dictionary --implode-literals $literals \
        "$work/corpus/$corpus" "$work/$name.zip" >/dev/null
      archives="$archives $name"
    done
  done
done
for name in $archives; do
  unzip -tqq "$work/$name.zip" >/dev/null || { echo "decoders.sh: unzip -t fails on $name.zip" >&2; exit 1; }
done

runs=${RUNS:-7}
printf '%-34s %10s %10s %7s %7s\n' archive "qvtool ms" "unzip ms" ratio target
for name in $archives; do
  case $name in
    *shrink) target=0.35 ;;
    *) target=0.3 ;;
  esac
  zip=$work/$name.zip
  hyperfine -N --warmup 1 --runs "$runs" --style none --prepare "rm -rf $out/q $out/u" \
    --export-csv "$work/times.csv" \
    -n qvtool "$qvtool extract -q -d $out/q $zip" \
    -n unzip "unzip -o -qq $zip -d $out/u" >/dev/null 2>&1
  # Columns: command,mean,stddev,median,user,system,min,max.
  awk -F, -v name="$name.zip" -v target="$target" '
    NR == 2 { q = $4 } NR == 3 { u = $4 }
    END { r = q / u; printf "%-34s %10.1f %10.1f %7.2f %7s%s\n", name, q * 1000, u * 1000, r, target,
          r <= target ? "" : "  over" }' "$work/times.csv"
done
