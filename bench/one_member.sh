#!/bin/sh
# One deflated member of 100 MiB on several threads: qvtool extract -q
# with -T 1, 2, 4, 8 and 15 against cat writing the same bytes, Info-ZIP
# unzip -o -qq and libdeflate-gunzip -k (the member gzipped at level 6) in
# the same hyperfine run, into tmpfs (/dev/shm), for 100 MiB of prose (the
# text corpus of extract_corpus twice), of binaries (the binary corpus
# twice) and the two mixed, each packed by qvtool pack --zip. Prints the
# median times and the ratios to cat's (target: at most 1.3 with 8 or more
# threads), to libdeflate-gunzip's and to unzip's, and qvtool's peak
# resident memory with 1 and 15 threads.
#   bench/one_member.sh [BUILD_DIR]        (default build/release)
# Needs hyperfine, unzip, gzip, libdeflate-gunzip (libdeflate-tools) and
# GNU time (/usr/bin/time).
set -eu
name=one-member
targets="qvtool extract_corpus"
. "$(dirname "$0")/against_unzip.sh"
for tool in gzip libdeflate-gunzip /usr/bin/time; do
  command -v "$tool" >/dev/null 2>&1 || { echo "one_member.sh: $tool is needed" >&2; exit 1; }
done

runs=${RUNS:-5}
echo "usable cores: $(nproc)"
"$corpus_tool" "$work/corpus" >/dev/null
for corpus in text binary mixed; do
  mkdir -p "$work/$corpus"
  case $corpus in
    text) cat "$work/corpus/text/text.txt" "$work/corpus/text/text.txt" >"$work/$corpus/member" ;;
    binary) cat "$work/corpus/binary/binary.bin" "$work/corpus/binary/binary.bin" >"$work/$corpus/member" ;;
    mixed) cat "$work/corpus/text/text.txt" "$work/corpus/binary/binary.bin" >"$work/$corpus/member" ;;
  esac
  "$qvtool" pack --zip --method deflate "$work/$corpus" "$work/$corpus.zip" >/dev/null
  unzip -tqq "$work/$corpus.zip" >/dev/null || { echo "one_member.sh: unzip -t fails on $corpus.zip" >&2; exit 1; }
  gzip -6 -c "$work/$corpus/member" >"$work/$corpus.gz"
done
mkdir -p "$out/c" "$out/l"

printf '%-7s %-8s %-18s %10s %7s %9s %7s\n' corpus fs command "median ms" "/ cat" "/ libdefl" "/ unzip"
for corpus in text binary mixed; do
  zip=$work/$corpus.zip
  set --
  for threads in 1 2 4 8 15; do
    set -- "$@" -n "qvtool -T $threads" "$qvtool extract -q -T $threads -d $out/q $zip"
  done
  cp "$work/$corpus.gz" "$out/l/member.gz"
  hyperfine --warmup 1 --runs "$runs" --style none \
    --prepare "rm -rf $out/q $out/u $out/c/member $out/l/member" --export-csv "$work/times.csv" "$@" \
    -n cat "cat $work/$corpus/member > $out/c/member" \
    -n libdeflate-gunzip "libdeflate-gunzip -k $out/l/member.gz" \
    -n unzip "unzip -o -qq $zip -d $out/u" >/dev/null 2>&1
  # Columns: command,mean,stddev,median,user,system,min,max; the peers last.
  awk -F, -v corpus="$corpus" -v fs="$(df --output=fstype "$out" | tail -n 1)" '
    NR > 1 { name[NR] = $1; median[NR] = $4; last = NR }
    END {
      c = median[last - 2]; l = median[last - 1]; u = median[last]
      for (i = 2; i <= last; i++)
        printf "%-7s %-8s %-18s %10.1f %7.2f %9.2f %7.2f\n", corpus, fs, name[i], median[i] * 1000,
          median[i] / c, median[i] / l, median[i] / u
    }' "$work/times.csv"
  for threads in 1 15; do
    rm -rf "$out/q"
    kib=$(/usr/bin/time -f %M "$qvtool" extract -q -T "$threads" -d "$out/q" "$zip" 2>&1 >/dev/null | tail -n 1)
    printf 'peak RSS, %s, -T %s: %s KiB\n' "$corpus" "$threads" "$kib"
  done
done
