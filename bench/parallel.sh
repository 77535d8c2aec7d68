#!/bin/sh
# Many members on every core: qvtool extract -q with its default threads
# (one a usable core) and with -T 1, 2, 4 and 8, against Info-ZIP unzip
# -o -qq in the same run, on 8 000 deflated members of 8-9 KiB of prose,
# each its own, in 80 folders (extract_corpus --small, packed by qvtool
# pack --zip), into tmpfs (/dev/shm) and into the file system of the
# temporary folder (ext4 on the machine measured: its type is printed).
# Then one deflated member of 50 MiB of prose (extract_corpus), default
# threads against -T 1. Prints the median times, the ratios to unzip's
# (target: default threads at most 0.2 with 8 or more cores; the one
# member no slower than -T 1) and qvtool's peak resident memory (target:
# under 64 MiB).
#   bench/parallel.sh [BUILD_DIR]        (default build/release)
# Needs hyperfine, unzip and GNU time (/usr/bin/time).
set -eu
name=parallel
targets="qvtool extract_corpus"
. "$(dirname "$0")/against_unzip.sh"
[ -x /usr/bin/time ] || { echo "parallel.sh: /usr/bin/time is needed" >&2; exit 1; }

runs=${RUNS:-10}
echo "usable cores: $(nproc)"
"$corpus_tool" --small "$work/corpus"
"$qvtool" pack --zip "$work/corpus/small" "$work/small.zip" >/dev/null
"$corpus_tool" "$work/corpus"
"$qvtool" pack --zip "$work/corpus/text" "$work/big.zip" >/dev/null
disk=$work/disk
mkdir "$disk"

# table ARCHIVE OUT_DIR LABEL: default threads, -T 1, 2, 4 and 8, and unzip
# in one hyperfine run; a row each, with its ratio to unzip's median.
table() {
  zip=$1 to=$2 label=$3
  set --
  for threads in default 1 2 4 8; do
    if [ "$threads" = default ]; then
      set -- "$@" -n "qvtool" "$qvtool extract -q -d $to/q $zip"
    else
      set -- "$@" -n "qvtool -T $threads" "$qvtool extract -q -T $threads -d $to/q $zip"
    fi
  done
  hyperfine -N --warmup 1 --runs "$runs" --style none --prepare "rm -rf $to/q $to/u" \
    --export-csv "$work/times.csv" "$@" -n unzip "unzip -o -qq $zip -d $to/u" >/dev/null 2>&1
  # Columns: command,mean,stddev,median,user,system,min,max; unzip last.
  awk -F, -v label="$label" -v fs="$(df --output=fstype "$to" | tail -n 1)" '
    NR > 1 { name[NR] = $1; median[NR] = $4; last = NR }
    END {
      for (i = 2; i <= last; i++)
        printf "%-26s %-8s %-14s %10.1f %8.3f\n", label, fs, name[i], median[i] * 1000, median[i] / median[last]
    }' "$work/times.csv"
}

printf '%-26s %-8s %-14s %10s %8s\n' archive "fs" command "median ms" "/ unzip"
table "$work/small.zip" "$out" "8 000 members of 8-9 KiB"
table "$work/small.zip" "$disk" "8 000 members of 8-9 KiB"

# The one member: default threads against one, and unzip.
hyperfine -N --warmup 1 --runs "$runs" --style none --prepare "rm -rf $out/q $out/u" \
  --export-csv "$work/times.csv" \
  -n qvtool "$qvtool extract -q -d $out/q $work/big.zip" \
  -n "qvtool -T 1" "$qvtool extract -q -T 1 -d $out/q $work/big.zip" \
  -n unzip "unzip -o -qq $work/big.zip -d $out/u" >/dev/null 2>&1
awk -F, -v fs="$(df --output=fstype "$out" | tail -n 1)" '
  NR > 1 { name[NR] = $1; median[NR] = $4; last = NR }
  END {
    for (i = 2; i <= last; i++)
      printf "%-26s %-8s %-14s %10.1f %8.3f\n", "one member of 50 MiB", fs, name[i], median[i] * 1000, median[i] / median[last]
    printf "one member: default threads / -T 1 = %.3f (target: at most 1.0 and noise)\n", median[2] / median[3]
  }' "$work/times.csv"

# Peak resident memory, default threads.
for zip in small big; do
  rm -rf "$out/q"
  kib=$(/usr/bin/time -f %M "$qvtool" extract -q -d "$out/q" "$work/$zip.zip" 2>&1 >/dev/null | tail -n 1)
  printf 'peak RSS, %s.zip, default threads: %s KiB (target: under 65536)\n' "$zip" "$kib"
done
