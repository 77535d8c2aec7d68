#!/bin/sh
# Many members in one folder: qvtool extract -q against Info-ZIP unzip -o -qq
# in the same run, on archives of 5000, 10000 and 20000 small stored files
# in a single folder (made by qvtool pack --zip), into tmpfs (or a temporary
# folder). Prints the median times, their ratio (target: at most 2.0) and
# the time per member, which stays flat when extraction grows linearly.
#   bench/many_members.sh [BUILD_DIR]        (default build/release)
# Needs hyperfine and unzip.
set -eu
name=many_members
targets="qvtool"
. "$(dirname "$0")/against_unzip.sh"

runs=${RUNS:-5}
printf '%8s %10s %10s %7s %7s %14s\n' members "qvtool ms" "unzip ms" ratio target "qvtool us/file"
for n in 5000 10000 20000; do
  mkdir -p "$work/src-$n/folder"
  i=0
  while [ $i -lt $n ]; do
    echo "member $i" >"$work/src-$n/folder/file-$i.txt"
    i=$((i + 1))
  done
  zip=$work/many-$n.zip
  "$qvtool" pack --zip --method store "$work/src-$n" "$zip" >/dev/null
  hyperfine -N --warmup 1 --runs "$runs" --style none --prepare "rm -rf $out/q $out/u" \
    --export-csv "$work/times.csv" \
    -n qvtool "$qvtool extract -q -d $out/q $zip" \
    -n unzip "unzip -o -qq $zip -d $out/u" >/dev/null 2>&1
  # Columns: command,mean,stddev,median,user,system,min,max.
  awk -F, -v n="$n" '
    NR == 2 { q = $4 } NR == 3 { u = $4 }
    END { r = q / u; printf "%8d %10.1f %10.1f %7.2f %7s%s %14.1f\n", n, q * 1000, u * 1000, r, "2.0",
          r <= 2.0 ? "" : "  over", q * 1e6 / n }' "$work/times.csv"
done
