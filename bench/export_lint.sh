#!/bin/sh
# qvtool export (html, text, epub) and lint against qvtool extract -q of the
# same issue, in the same run: the sample issue (its articles, pictures,
# font and skin), the same with short articles making up 1000 and 16000
# members (the first of them named in script.ss up to its 500 entries),
# all packed by qvtool pack --from-utf8 into scrambled data files, and the
# big issue of scripts/make-big-issue. Prints the median times, each one's
# ratio to extract's (target: at most 2.0, 3.0 for the big issue) and the
# time per member, which stays flat when the work grows linearly.
#   bench/export_lint.sh [BUILD_DIR]        (default build/release)
# Needs hyperfine, python3, cjpeg (for the big issue) and (for the shared
# set-up) unzip.
set -eu
name=export_lint
targets="qvtool"
. "$(dirname "$0")/against_unzip.sh"
command -v python3 >/dev/null 2>&1 || { echo "$name.sh: python3 is needed" >&2; exit 1; }

# The issue tree of $2 members in $1.
make_tree() {
  mkdir -p "$1"
  cp "$root"/sample/issue/* "$root/sample/font/font1.bin" "$root"/sample/skin/* "$1/"
  python3 - "$1" "$2" <<'PY'
import os, sys
tree, total = sys.argv[1], int(sys.argv[2])
fillers = total - len(os.listdir(tree))
script = open(os.path.join(tree, 'script.ss'), 'rb').read().splitlines(keepends=True)
entries = sum(1 for line in script if line.startswith(b'@'))
named = []
for i in range(fillers):
    name = b'x%05d.txt' % i
    with open(os.path.join(tree, name.decode()), 'wb') as f:
        f.write(''.join('%d. sor a(z) %d. cikkben, néhány szóval\n' % (n, i) for n in range(1, 31)).encode())
    if entries + len(named) < 500:
        named.append(b'@C' + (b'Cikk %d' % i).ljust(34) + name + b'#\n')
end = next(i for i, line in enumerate(script) if line.startswith(b'$'))  # the end marker
with open(os.path.join(tree, 'script.ss'), 'wb') as f:
    f.write(b''.join(script[:end] + named + script[end:]))
PY
}

runs=${RUNS:-5}
printf '%8s %-12s %10s %7s %7s %12s\n' members command "median ms" ratio target "us/member"
# Each row: its label, its members in all (0: the sample alone, -: the big
# issue) and its target.
"$root/scripts/make-big-issue" "$work/big" "$qvtool" >/dev/null
for row in "sample 0 2.0" "1000 1000 2.0" "16000 16000 2.0" "big - 3.0"; do
  set -- $row
  label=$1 target=$3
  if [ "$2" = - ]; then
    issue=$work/big/quenvora.dat
  else
    make_tree "$work/tree-$label" "$2"
    issue=$work/issue-$label.dat
    "$qvtool" pack --from-utf8 "$work/tree-$label" "$issue" >/dev/null
  fi
  n=$("$qvtool" list "$issue" | awk 'END { print $(NF - 1) }')  # the last line: "... N members"
  hyperfine -N --warmup 1 --runs "$runs" --style none --prepare "rm -rf $out/x $out/html $out/text $out/book.epub" \
    --export-csv "$work/times.csv" \
    -n extract "$qvtool extract -q -d $out/x $issue" \
    -n "export html" "$qvtool export --format html $issue $out/html" \
    -n "export text" "$qvtool export --format text $issue $out/text" \
    -n "export epub" "$qvtool export --format epub $issue $out/book.epub" \
    -n lint "sh -c '$qvtool lint $issue >/dev/null; [ \$? -le 1 ]'" >/dev/null 2>&1
  # Columns: command,mean,stddev,median,user,system,min,max; extract first.
  awk -F, -v label="$label" -v n="$n" -v t="$target" '
    NR == 1 { next }
    NR == 2 { x = $4 }
    { r = $4 / x; printf "%8s %-12s %10.1f %7.2f %7s%s %12.1f\n", label, $1, $4 * 1000, r,
      NR == 2 ? "" : t, NR == 2 || r <= t + 0 ? "" : "  over", $4 * 1e6 / n }' "$work/times.csv"
done
