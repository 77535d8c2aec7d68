# --version and --help of the four installed programs: on stdout, exit
# status 0, one version for all. The readers take them only as the one and
# only argument: `kernel -skin --version` names a skin archive, and with
# more arguments each reader starts as it always does.
source "$(dirname "$0")/common.sh"
install_tree
version=$(sed -n 's/^project(quenvora VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
[ -n "$version" ] || { echo "FAILED: no version in CMakeLists.txt"; exit 1; }
mkdir -p "$scratch/run" && chmod 700 "$scratch/run"
cd "$scratch"

# Runs a program with no display and no terminal; $out, $err, $status.
run() {
  status=0
  env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER XDG_RUNTIME_DIR="$scratch/run" XDG_DATA_HOME="$scratch/data" \
    "$@" </dev/null >"$scratch/out" 2>"$scratch/err" || status=$?
  out=$(cat "$scratch/out")
  err=$(cat "$scratch/err")
}

for program in bin/qvtool bin/quenvora libexec/quenvora/kernel libexec/quenvora/qvtext; do
  name=$(basename "$program")
  run "$prefix/$program" --version
  [ "$status" -eq 0 ] || fail "$name --version: exit status $status"
  [ "$out" = "$name (QuEnVoRa) $version" ] || fail "$name --version: '$out'"
  [ -z "$err" ] || fail "$name --version wrote on stderr: $err"
  run "$prefix/$program" --help
  [ "$status" -eq 0 ] || fail "$name --help: exit status $status"
  grep -q "^usage: $name" "$scratch/out" || fail "$name --help: '$out'"
  [ -z "$err" ] || fail "$name --help wrote on stderr: $err"
done

# The readers with more than the one argument start as always: kernel reads
# quenvora.dat (missing here: run-time error 2), qvtext looks for a terminal
# or a display (neither here: 1).
for arguments in "--version --help" "--help x" "-skin --version"; do
  run "$prefix/libexec/quenvora/kernel" $arguments
  [ "$status" -eq 2 ] || fail "kernel $arguments: exit status $status"
  grep -q '^Quenvora #1 - Kernel V1.0' "$scratch/out" || fail "kernel $arguments did not start: $out"
  run "$prefix/libexec/quenvora/qvtext" $arguments
  [ "$status" -eq 1 ] || fail "qvtext $arguments: exit status $status"
  grep -q 'needs a terminal or a display' "$scratch/err" || fail "qvtext $arguments did not start: $err"
done

# With an issue at hand, `-skin --version` is a skin archive that cannot be
# opened: the reader says so and goes on with the issue's own images.
cp "$prefix/share/quenvora/sample/quenvora.dat" .
run "$prefix/libexec/quenvora/kernel" -skin --version
[ "$status" -eq 0 ] || fail "kernel -skin --version with an issue: exit status $status"
grep -q 'Hibás skin a parancssorban.' "$scratch/out" || fail "kernel -skin --version: not taken as a skin: $out"
grep -q 'QuEnVoRa' "$scratch/out" && fail "kernel -skin --version printed the version"
finish
