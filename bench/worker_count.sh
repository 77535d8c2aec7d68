#!/bin/sh
# What the workers of qvtool extract gain: its default threads against -T 1,
# 2, 4, 8 and one a usable core, and Info-ZIP unzip -o -qq, in one hyperfine
# run each, on 8 000 deflated members of 8-9 KiB in 80 folders
# (extract_corpus --small) and on 100 000 deflated members of a few bytes in
# one folder (packed by Info-ZIP zip: qvtool pack stops at 65 535), into
# tmpfs (/dev/shm) and into the file system of the temporary folder. Prints
# each median, its CPU time (user + system), the median over the best -T N's
# (target for the default: at most 1.0 and noise), the CPU over -T 1's
# (target: at most 2.0) and the median over unzip's; then qvtool's peak
# resident memory at 100 000 members (target: at most 16 MiB).
#   bench/worker_count.sh [BUILD_DIR]        (default build/release)
# Needs hyperfine, unzip, zip and GNU time (/usr/bin/time).
set -eu
name=worker_count
targets="qvtool extract_corpus"
. "$(dirname "$0")/against_unzip.sh"
for tool in zip /usr/bin/time; do
  command -v "$tool" >/dev/null 2>&1 || { echo "worker_count.sh: $tool is needed" >&2; exit 1; }
done

runs=${RUNS:-7}
cores=$(nproc)
echo "usable cores: $cores"
"$corpus_tool" --small "$work/corpus"
"$qvtool" pack --zip "$work/corpus/small" "$work/small.zip" >/dev/null
mkdir -p "$work/flat/folder"
i=0
while [ $i -lt 100000 ]; do
  echo "member $i" >"$work/flat/folder/file-$i.txt"
  i=$((i + 1))
done
(cd "$work/flat" && zip -q -r "$work/flat.zip" folder)
rm -rf "$work/flat"
disk=$work/disk
mkdir "$disk"

# table ARCHIVE OUT_DIR LABEL: default threads, -T 1, 2, 4, 8 and one a
# core, and unzip, in one hyperfine run; a row each.
table() {
  zip=$1 to=$2 label=$3
  set --
  for threads in default 1 2 4 8 "$cores"; do
    if [ "$threads" = default ]; then
      set -- "$@" -n "qvtool" "$qvtool extract -q -d $to/q $zip"
    else
      set -- "$@" -n "qvtool -T $threads" "$qvtool extract -q -T $threads -d $to/q $zip"
    fi
  done
  hyperfine -N --warmup 1 --runs "$runs" --style none --prepare "rm -rf $to/q $to/u" \
    --export-csv "$work/times.csv" "$@" -n unzip "unzip -o -qq $zip -d $to/u" >/dev/null 2>&1
  # Columns: command,mean,stddev,median,user,system,min,max; the default
  # first, -T 1 second, unzip last.
  awk -F, -v label="$label" -v fs="$(df --output=fstype "$to" | tail -n 1)" '
    NR > 1 { name[NR] = $1; median[NR] = $4; cpu[NR] = $5 + $6; last = NR }
    END {
      best = median[3]
      for (i = 4; i < last; i++) if (median[i] < best) best = median[i]
      for (i = 2; i <= last; i++)
        printf "%-24s %-6s %-13s %9.1f %9.1f %7.2f %7.2f %7.3f\n", label, fs, name[i], median[i] * 1000,
               cpu[i] * 1000, median[i] / best, cpu[i] / cpu[3], median[i] / median[last]
    }' "$work/times.csv"
}

printf '%-24s %-6s %-13s %9s %9s %7s %7s %7s\n' archive fs command "median ms" "CPU ms" "/ best" "CPU/T1" "/ unzip"
table "$work/small.zip" "$out" "8 000 members, 80 dirs"
table "$work/small.zip" "$disk" "8 000 members, 80 dirs"
table "$work/flat.zip" "$out" "100 000 members, 1 dir"
table "$work/flat.zip" "$disk" "100 000 members, 1 dir"

rm -rf "$out/q" "$out/u"
q=$(/usr/bin/time -f %M "$qvtool" extract -q -d "$out/q" "$work/flat.zip" 2>&1 >/dev/null | tail -n 1)
u=$(/usr/bin/time -f %M unzip -o -qq "$work/flat.zip" -d "$out/u" 2>&1 >/dev/null | tail -n 1)
printf 'peak RSS at 100 000 members, default threads: qvtool %s KiB (target: at most 16384), unzip %s KiB\n' "$q" "$u"
