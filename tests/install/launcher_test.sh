# The installed launcher starts a reader in the folder it says. With no
# display the graphical reader reads quenvora.dat from its current folder,
# then says that its screen cannot be shown and ends with 0: reaching that
# line shows that it found the issue where the launcher put it. The text
# reader runs in a tmux terminal where tmux is installed.
source "$(dirname "$0")/common.sh"
install_tree
launcher="$prefix/bin/quenvora"
sample="$prefix/share/quenvora/sample/quenvora.dat"
no_screen='A te gépeden az újság nem fog futni, bocsi.'
mkdir -p "$scratch/run" "$scratch/home" "$scratch/elsewhere"
chmod 700 "$scratch/run"

# Runs the launcher from a folder without an issue; its stdout (the
# reader's console), stderr and exit status land in $out, $err and $status.
launch() {
  out="$scratch/out" err="$scratch/err"
  status=0
  (cd "$scratch/elsewhere" && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER \
    XDG_RUNTIME_DIR="$scratch/run" HOME="$scratch/home" "${environment[@]}" \
    "$launcher" "$@" </dev/null >"$out" 2>"$err") || status=$?
}

# The reader ran and read the issue in $1, as the launcher said.
expect_reader_in() {
  local what=$1 folder=$2
  [ "$status" -eq 0 ] || fail "$what: exit status $status: $(cat "$err")"
  grep -qF "$no_screen" "$out" || fail "$what: the reader did not get to its screen: $(cat "$out" "$err")"
  grep -qF "saved articles and screenshots go to $folder" "$err" || fail "$what: the launcher says $(cat "$err")"
}

environment=(XDG_DATA_HOME="$scratch/data")
launch
expect_reader_in "the sample" "$scratch/data/quenvora/sample"
cmp -s "$sample" "$scratch/data/quenvora/sample/quenvora.dat" || fail "the sample was not copied"

# Without XDG_DATA_HOME (or with a relative one) the folder is below HOME.
for environment in "XDG_DATA_HOME=" "XDG_DATA_HOME=relative/data"; do
  environment=("$environment")
  launch
  expect_reader_in "the sample with ${environment[0]}" "$scratch/home/.local/share/quenvora/sample"
done
environment=(XDG_DATA_HOME="$scratch/data")

# An issue named quenvora.dat in a writable folder is read where it lies,
# also when given as its folder, and in any case of its name.
mkdir -p "$scratch/issues/one" "$scratch/issues/two"
cp "$sample" "$scratch/issues/one/quenvora.dat"
cp "$sample" "$scratch/issues/two/QUENVORA.DAT"
launch "$scratch/issues/one/quenvora.dat"
expect_reader_in "an issue in a writable folder" "$scratch/issues/one"
launch "$scratch/issues/one"
expect_reader_in "an issue's folder" "$scratch/issues/one"
launch "$scratch/issues/two"
expect_reader_in "QUENVORA.DAT" "$scratch/issues/two"
[ "$(ls "$scratch/data/quenvora")" = sample ] || fail "folders of its own were made: $(ls "$scratch/data/quenvora")"

# Under another name the issue is copied into a folder of its own, the same
# one every time.
cp "$sample" "$scratch/issues/one/issue1.dat"
launch "$scratch/issues/one/issue1.dat"
own=$(sed -n 's/.*go to //p' "$err")
case $own in
  "$scratch/data/quenvora/one-"*) ;;
  *) fail "issue1.dat: read in $own" ;;
esac
expect_reader_in "issue1.dat" "$own"
cmp -s "$sample" "$own/quenvora.dat" || fail "issue1.dat was not copied as quenvora.dat"
launch "$scratch/issues/one/issue1.dat"
expect_reader_in "issue1.dat again" "$own"

# The second skin reaches the reader as its -skin archive.
launch --skin "$prefix/share/quenvora/sample/skin2.zip"
expect_reader_in "--skin" "$scratch/data/quenvora/sample"
grep -q 'Hibás skin' "$out" && fail "--skin: the reader could not open the skin"

# Mistakes: exit status 1 with a message, 2 for usage.
for mistake in "1 $scratch/none.dat" "1 $scratch/issues" "1 --skin $scratch/none.zip" "2 --bogus" "2 --window" \
  "2 --text --skin $scratch/none.zip" "2 a b"; do
  read -r want arguments <<<"$mistake"
  launch $arguments
  [ "$status" -eq "$want" ] || fail "quenvora $arguments: exit status $status, expected $want"
  [ -s "$err" ] || fail "quenvora $arguments: no message"
  [ -s "$out" ] && fail "quenvora $arguments: a reader was started"
done

# The text reader in a terminal of 80x25: past the first key it reads the
# issue, and its loading lines end with "Betöltés kész".
if command -v tmux >/dev/null; then
  socket="$scratch/tmux"
  env -u TMUX tmux -S "$socket" -f /dev/null new-session -d -x 80 -y 25 \
    "cd '$scratch/elsewhere' && env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR='$scratch/run' XDG_DATA_HOME='$scratch/data' '$launcher' --text 2>'$scratch/text.err'; echo \$? >'$scratch/text.status'; sleep 60"
  screen_shows() {
    local i
    for i in $(seq 100); do
      tmux -S "$socket" capture-pane -p 2>/dev/null | grep -qF "$1" && return 0
      sleep 0.1
    done
    return 1
  }
  if screen_shows 'Nyomj egy gombot!'; then
    tmux -S "$socket" send-keys x
    screen_shows 'Betöltés kész' || fail "--text: the reader did not load the issue: $(tmux -S "$socket" capture-pane -p)"
    tmux -S "$socket" send-keys Space
    sleep 0.3
    tmux -S "$socket" send-keys Escape
    for i in $(seq 100); do [ -s "$scratch/text.status" ] && break; sleep 0.1; done
    [ "$(cat "$scratch/text.status" 2>/dev/null)" = 0 ] || fail "--text: exit status $(cat "$scratch/text.status" 2>/dev/null)"
    grep -qF "go to $scratch/data/quenvora/sample" "$scratch/text.err" || fail "--text: the launcher says $(cat "$scratch/text.err")"
  else
    fail "--text: no intro: $(tmux -S "$socket" capture-pane -p)"
  fi
  tmux -S "$socket" kill-server 2>/dev/null || true
fi
finish
