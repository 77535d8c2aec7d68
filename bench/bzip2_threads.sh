#!/bin/sh
# One bzip2 member of 100+ MB on several threads: qvtool extract -q with
# -T 1, 2, 4, 8 and 15 against Info-ZIP unzip -o -qq in the same run, into
# tmpfs, on three members: 120 MiB of prose and 120 MiB shaped like
# programs (extract_corpus's text and binary, each twice over and a bit,
# so there is no repeat within a block), and 1 GiB of zeros; each packed
# alone by Info-ZIP zip -Z bzip2. Prints the median times, the ratios to
# unzip's (target: at most 0.1 with 8 or more cores) and qvtool's peak
# resident memory at each thread count.
#   bench/bzip2_threads.sh [BUILD_DIR]        (default build/release)
# Needs hyperfine, unzip, zip (with bzip2) and GNU time (/usr/bin/time).
set -eu
name=bzip2_threads
targets="qvtool extract_corpus"
. "$(dirname "$0")/against_unzip.sh"
for tool in zip /usr/bin/time; do
  command -v "$tool" >/dev/null 2>&1 || { echo "bzip2_threads.sh: $tool is needed" >&2; exit 1; }
done

runs=${RUNS:-5}
echo "usable cores: $(nproc)"
"$corpus_tool" "$work/corpus"
for kind in text binary; do
  source=$(ls "$work"/corpus/$kind/*)
  cat "$source" "$source" "$source" | head -c $((120 << 20)) >"$work/$kind"
done
head -c $((1 << 30)) /dev/zero >"$work/zeros"
for kind in text binary zeros; do
  (cd "$work" && zip -q -Z bzip2 "$kind.zip" "$kind" && rm "$kind")
done
rm -rf "$work/corpus"

printf '%-8s %-14s %10s %8s %12s\n' member command "median ms" "/ unzip" "peak KiB"
for kind in text binary zeros; do
  zip=$work/$kind.zip
  set --
  for threads in 1 2 4 8 15; do
    set -- "$@" -n "qvtool -T $threads" "$qvtool extract -q -T $threads -d $out/q $zip"
  done
  hyperfine -N --warmup 1 --runs "$runs" --style none --prepare "rm -rf $out/q $out/u" \
    --export-csv "$work/times.csv" "$@" -n unzip "unzip -o -qq $zip -d $out/u" >/dev/null 2>&1
  rm -rf "$out/q" "$out/u"
  peaks=""
  for threads in 1 2 4 8 15; do
    rm -rf "$out/q"
    peaks="$peaks $(/usr/bin/time -f %M "$qvtool" extract -q -T "$threads" -d "$out/q" "$zip" 2>&1 >/dev/null | tail -n 1)"
  done
  rm -rf "$out/q"
  # Columns: command,mean,stddev,median,user,system,min,max; unzip last.
  awk -F, -v kind="$kind" -v peaks="$peaks" '
    BEGIN { split(peaks, peak, " ") }
    NR > 1 { name[NR] = $1; median[NR] = $4; last = NR }
    END {
      for (i = 2; i <= last; i++)
        printf "%-8s %-14s %10.1f %8.3f %12s\n", kind, name[i], median[i] * 1000, median[i] / median[last], i < last ? peak[i - 1] : ""
    }' "$work/times.csv"
done
