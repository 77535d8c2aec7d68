#!/usr/bin/env bash
# The graphical reader's benchmarks, each against a peer measured in the
# same run:
#   1. start-up from exec to the presentation picture (kernel_startup_probe)
#      on the sample and on the big issue, against the work it cannot avoid:
#      copying the data file with cp and decoding the skin's three JPEGs with
#      djpeg (target: ratio at most 1.5);
#   2. a contents page turn, an article open and an article page turn on the
#      big issue (kernel_bench), against one frame of 1/60 s;
#   3. idle CPU of the real window on a still contents screen (target: below
#      2% of one core) and peak memory after the longest article and a
#      picture, big issue against sample issue; under a private Xvfb,
#      skipped without one.
#
#   bench/kernel.sh [BUILD_DIR]        (default build/release)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
probe=$build/bench/kernel_startup_probe
bench=$build/bench/kernel_bench
kernel=$build/kernel/kernel
sample=$build/sample/quenvora.dat
big=$build/big-issue
for needed in "$probe" "$bench" "$kernel" "$sample"; do
  [ -e "$needed" ] || { echo "kernel.sh: $needed missing (build the release preset first)" >&2; exit 1; }
done
command -v python3 >/dev/null || { echo "kernel.sh: python3 missing" >&2; exit 1; }
command -v djpeg >/dev/null || { echo "kernel.sh: djpeg missing" >&2; exit 1; }
[ -f "$big/quenvora.dat" ] || "$root/scripts/make-big-issue" "$big" "$build/qvtool/qvtool" >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/qv-kernel-bench-XXXXXX")
cleanup() {
  [ -n "${kernel_pid:-}" ] && kill "$kernel_pid" 2>/dev/null && wait "$kernel_pid" 2>/dev/null
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR=$work/run
# The skin's JPEGs as the issues hold them (both issues carry sample/skin).
skin=$root/sample/skin

# ---- 1. start-up ----
echo "== start-up to the presentation picture"
startup() {  # name data_file
  local dir=$work/$1
  mkdir -p "$dir"
  cp "$2" "$dir/quenvora.dat"
  printf '%s issue (%d bytes): ' "$1" "$(stat -c %s "$2")"
  python3 "$root/bench/kernel_startup.py" "$dir" "$probe" "$skin" 40
}
startup sample "$sample"
startup big "$big/quenvora.dat"

# ---- 2. page turn and article open ----
echo "== work between two frames on the big issue (one frame: 16.67 ms)"
"$bench" "$big" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_format=csv 2>/dev/null | awk -F, '
  /_median"?,/ { gsub(/"/, "", $1); printf "%-28s %8.3f ms  (%.1f%% of a frame)\n", $1, $3, $3 / 16.667 * 100 }'

# Peak memory of the reader's own work, without a window: to the
# presentation picture, and with the longest article open.
if [ -x /usr/bin/time ]; then
  for name in sample big; do
    rm -rf "$XDG_RUNTIME_DIR"/quenvora/run-*  # the run directory the probe leaves
    (cd "$work/$name" && /usr/bin/time -f "%M" -o "$work/$name.rss" "$probe" >/dev/null)
  done
  (/usr/bin/time -f "%M" -o "$work/article.rss" "$bench" "$big" --benchmark_filter=ArticleOpenLongest >/dev/null 2>&1)
  awk -v s="$(cat "$work/sample.rss")" -v b="$(cat "$work/big.rss")" -v a="$(cat "$work/article.rss")" 'BEGIN {
    printf "peak memory without a window: to the presentation %.1f MiB (sample), %.1f MiB (big); longest article open %.1f MiB\n",
           s / 1024, b / 1024, a / 1024 }'
fi

# ---- 3. idle CPU and peak memory in the real window ----
echo "== the real window (Xvfb)"
if ! command -v Xvfb >/dev/null || ! command -v xdotool >/dev/null; then
  echo "skipped: Xvfb or xdotool missing"
  exit 0
fi
exec 5<> <(:)
Xvfb -displayfd 5 -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
read -r -t 10 number <&5 || { echo "skipped: Xvfb did not come up"; exit 0; }
export DISPLAY=:$number
unset WAYLAND_DISPLAY SDL_VIDEODRIVER

ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
click() {  # screen x, y on the window at (left, top) with scale
  xdotool mousemove $((left + $1 * scale + scale / 2)) $((top + $2 * scale + scale / 2)) sleep 0.1 \
    mousedown 1 sleep 0.1 mouseup 1 sleep 0.5
}
window_run() {  # name data_file: idle CPU on the contents screen, then peak memory
  local name=$1 dir=$work/window-$1
  mkdir -p "$dir"
  cp "$2" "$dir/quenvora.dat"
  (cd "$dir" && exec "$kernel" </dev/null >/dev/null 2>&1) &
  kernel_pid=$!
  xdotool search --sync --onlyvisible --name 'QuEnVoRa #1' >/dev/null
  eval "$(xwininfo -name 'QuEnVoRa #1' | awk '/Absolute upper-left X/ { print "left=" $4 } /Absolute upper-left Y/ { print "top=" $4 } /Width/ { print "scale=" int($2 / 640) }')"
  sleep 1
  click 636 300                      # the presentation ends
  sleep 2
  local hz before after
  hz=$(getconf CLK_TCK)
  before=$(ticks "$kernel_pid")
  sleep 10
  after=$(ticks "$kernel_pid")
  awk -v t=$((after - before)) -v hz="$hz" -v name="$name" \
    'BEGIN { printf "%s issue: idle CPU on the contents screen %.2f%% of one core\n", name, t / hz / 10 * 100 }'
  # The longest article (row 2 of both issues' first page), paged; a picture.
  click 60 74; click 614 25; click 614 25; click 25 25
  click 60 $((50 + 16 * ${3:-12} + 8)); click 636 300; sleep 0.5; click 636 300; sleep 0.5
  awk -v name="$name" '/VmHWM/ { printf "%s issue: peak memory %.1f MiB\n", name, $2 / 1024 }' "/proc/$kernel_pid/status"
  grep VmHWM "/proc/$kernel_pid/status" | awk '{ print $2 }' >"$work/$name.hwm"
  kill -TERM "$kernel_pid"
  wait "$kernel_pid" || true
  kernel_pid=
}
window_run sample "$sample" 12     # row 13: the first picture
window_run big "$big/quenvora.dat" 4  # row 5: the first picture
awk -v s="$(cat "$work/sample.hwm")" -v b="$(cat "$work/big.hwm")" \
  'BEGIN { printf "peak memory big / sample: %.2f\n", b / s }'
