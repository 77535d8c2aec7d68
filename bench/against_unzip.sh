# The set-up that the whole-process benchmarks against Info-ZIP unzip share
# (extract.sh, decoders.sh, many_members.sh; export_lint.sh too, which
# times qvtool against itself), sourced after they set `name`
# (for messages and folder names) and `targets` (the build targets they
# run: qvtool, and extract_corpus where they need corpora). Builds what is
# missing, checks for hyperfine and unzip, and makes `work` (a temporary
# folder) and `out` (in tmpfs where there is one), both removed at the end.
# Takes the sourcing script's first argument as the build folder.
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
qvtool=$build/qvtool/qvtool
corpus_tool=$build/bench/extract_corpus
for target in $targets; do
  case $target in
    qvtool) program=$qvtool ;;
    *) program=$build/bench/$target ;;
  esac
  if [ ! -x "$program" ]; then
    # shellcheck disable=SC2086 # one word a target
    (cd "$root" && cmake --preset release >/dev/null && cmake --build --preset release --target $targets)
    break
  fi
done
for tool in hyperfine unzip; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$name.sh: $tool is needed" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/qv-$name-XXXXXX")
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  out=$(mktemp -d "/dev/shm/qv-$name-XXXXXX")
else
  out=$work/out
  mkdir "$out"
fi
trap 'rm -rf "$work" "$out"' EXIT
trap 'exit 130' INT TERM
