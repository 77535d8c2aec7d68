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

# The reader ran and read the issue $2 in a folder of its own under $3, as
# the launcher said: a folder NAME-SUM whose quenvora.dat is that issue.
# $folder is that folder.
expect_reader_for() {
  local what=$1 issue=$2 under=$3
  [ "$status" -eq 0 ] || fail "$what: exit status $status: $(cat "$err")"
  grep -qF "$no_screen" "$out" || fail "$what: the reader did not get to its screen: $(cat "$out" "$err")"
  folder=$(sed -n 's/.*files of file entries go to //p' "$err")
  case $folder in
    "$under/quenvora/"*-[0-9]*) ;;
    *) fail "$what: read in '$folder', not in a folder of its own under $under/quenvora: $(cat "$err")" ;;
  esac
  [ "$folder/quenvora.dat" -ef "$issue" ] || fail "$what: $folder/quenvora.dat is not $issue"
}

environment=(XDG_DATA_HOME="$scratch/data")
launch
expect_reader_for "the sample" "$sample" "$scratch/data"
sample_folder=$folder

# Without XDG_DATA_HOME (or with a relative one) the folder is below HOME;
# without HOME too, below the home folder of the user's passwd entry.
for environment in "XDG_DATA_HOME=" "XDG_DATA_HOME=relative/data"; do
  environment=("$environment")
  launch
  expect_reader_for "the sample with ${environment[0]}" "$sample" "$scratch/home/.local/share"
done
mkdir -p "$scratch/bin" "$scratch/passwd-home"
cat >"$scratch/bin/getent" <<GETENT
#!/bin/sh
[ "\$*" = "passwd $(id -u)" ] && echo "user:x:$(id -u):$(id -g)::$scratch/passwd-home:/bin/sh"
GETENT
chmod +x "$scratch/bin/getent"
environment=(env -u HOME -u XDG_DATA_HOME PATH="$scratch/bin:$PATH")
launch
expect_reader_for "the sample without HOME" "$sample" "$scratch/passwd-home/.local/share"
mkdir -p "$scratch/issues/one" "$scratch/issues/two"
cp "$sample" "$scratch/issues/one/quenvora.dat"
launch "$scratch/issues/one/quenvora.dat"
expect_reader_for "an issue without HOME" "$scratch/issues/one/quenvora.dat" "$scratch/passwd-home/.local/share"
printf '#!/bin/sh\nexit 2\n' >"$scratch/bin/getent"
launch
[ "$status" -eq 1 ] && grep -q 'set HOME or XDG_DATA_HOME' "$err" && ! [ -s "$out" ] ||
  fail "without HOME and a passwd entry: exit status $status: $(cat "$out" "$err")"
environment=(XDG_DATA_HOME="$scratch/data")

# An issue is never read beside itself, whatever its name: the issues'
# folders are left as they were, and each issue comes back to its own
# folder. Named as a file, QUENVORA.DAT is read even where quenvora.dat lies
# beside it; named as a folder, the folder's quenvora.dat in any case of its
# name, the exact one first as the readers choose.
mkdir -p "$scratch/issues/three"
cp "$sample" "$scratch/issues/one/issue1.dat"
cp "$sample" "$scratch/issues/two/QUENVORA.DAT"
echo 'not this issue' >"$scratch/issues/two/quenvora.dat"
cp "$sample" "$scratch/issues/three/Quenvora.Dat"
listing=$(ls -la "$scratch/issues"/*)
declare -A folders
for issue in one/quenvora.dat one/issue1.dat two/QUENVORA.DAT one:one/quenvora.dat three:three/Quenvora.Dat; do
  launch "$scratch/issues/${issue%%:*}"
  expect_reader_for "$issue" "$scratch/issues/${issue#*:}" "$scratch/data"
  folders[$issue]=$folder
done
[ "${folders[one:one/quenvora.dat]}" = "${folders[one/quenvora.dat]}" ] ||
  fail "one issue, two folders: ${folders[one:one/quenvora.dat]} ${folders[one/quenvora.dat]}"
[ "${folders[one/issue1.dat]}" != "${folders[one/quenvora.dat]}" ] || fail "two issues share ${folders[one/issue1.dat]}"
launch "$scratch/issues/two"
[ "$(sed -n 's/.*go to //p' "$err")/quenvora.dat" -ef "$scratch/issues/two/quenvora.dat" ] ||
  fail "the folder two: not its quenvora.dat: $(cat "$err")"
launch "$scratch/issues/one/issue1.dat"
expect_reader_for "issue1.dat again" "$scratch/issues/one/issue1.dat" "$scratch/data"
[ "$folder" = "${folders[one/issue1.dat]}" ] || fail "issue1.dat again: read in $folder, before in ${folders[one/issue1.dat]}"
[ "$(ls -la "$scratch/issues"/*)" = "$listing" ] || fail "the issues' folders changed"

# Installed with PREFIX=$HOME/.local, the sample lies in the data folder the
# launcher makes its folders in; it still reads the sample in one of its own.
cmake --install "$build_dir" --prefix "$scratch/user/.local" >/dev/null
installed_sample="$scratch/user/.local/share/quenvora/sample"
listing=$(ls -lA "$installed_sample")
environment=(HOME="$scratch/user" XDG_DATA_HOME=)
launcher="$scratch/user/.local/bin/quenvora" launch
expect_reader_for "PREFIX=\$HOME/.local" "$installed_sample/quenvora.dat" "$scratch/user/.local/share"
[ "$(ls -lA "$installed_sample")" = "$listing" ] || fail "PREFIX=\$HOME/.local: the installed sample folder changed"
environment=(XDG_DATA_HOME="$scratch/data")

# `--` ends the options; names starting with - are issues and skins.
mkdir -p "$scratch/elsewhere/-folder"
cp "$sample" "$scratch/elsewhere/-issue.dat"
cp "$sample" "$scratch/elsewhere/-folder/quenvora.dat"
cp "$prefix/share/quenvora/sample/skin2.zip" "$scratch/elsewhere/-skin.zip"
launch -- -issue.dat
expect_reader_for "-- -issue.dat" "$scratch/elsewhere/-issue.dat" "$scratch/data"
launch -- -folder
expect_reader_for "-- -folder" "$scratch/elsewhere/-folder/quenvora.dat" "$scratch/data"
launch --skin -skin.zip -- -issue.dat
expect_reader_for "--skin -skin.zip" "$scratch/elsewhere/-issue.dat" "$scratch/data"
grep -q 'Hibás skin' "$out" && fail "--skin -skin.zip: the reader could not open the skin"

# The second skin reaches the reader as its -skin archive.
launch --skin "$prefix/share/quenvora/sample/skin2.zip"
expect_reader_for "--skin" "$sample" "$scratch/data"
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
    grep -qF "go to $sample_folder" "$scratch/text.err" || fail "--text: the launcher says $(cat "$scratch/text.err")"
  else
    fail "--text: no intro: $(tmux -S "$socket" capture-pane -p)"
  fi
  tmux -S "$socket" kill-server 2>/dev/null || true
fi
finish
