# qvtool's installed bash completion, driven as bash drives it: COMP_WORDS
# and COMP_CWORD set, the function that `complete -p qvtool` names called,
# COMPREPLY read back, in a non-interactive bash.
source "$(dirname "$0")/common.sh"
install_tree
completion="$prefix/share/bash-completion/completions/qvtool"
[ -f "$completion" ] || { echo "FAILED: no completion installed"; exit 1; }

cd "$scratch"
mkdir work && cd work
touch issue.zip OLD.DAT notes.txt 'my issue.dat'
mkdir folder

# The words offered for the command line "$@" (the last word is the one
# being completed), one to a line, sorted.
offered() {
  bash --norc --noprofile -c '
    source "$1"; shift
    function=$(complete -p qvtool | sed -n "s/.*-F \([^ ]*\) qvtool$/\1/p")
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    "$function"
    printf "%s\n" "${COMPREPLY[@]}"' bash "$completion" "$@" | LC_ALL=C sort
}

expect() {
  local want=$1
  shift
  local got
  got=$(offered "$@" | paste -sd ' ')
  [ "$got" = "$want" ] || fail "[$*]: offered '$got', expected '$want'"
}

expect '--help --version export extract lint list pack scramble test unpack' qvtool ''
expect 'export extract' qvtool ex
expect '--help --json' qvtool lint -
expect '--help --reader=kernel --reader=qvtext --threads -C -O -P -T -d -i -j -n -o -p -q -t -x' qvtool extract -
expect '--help -C -O -P -q -x' qvtool test -
expect 'OLD.DAT folder issue.zip my issue.dat' qvtool test -P secret ''
expect '--from-utf8 --help --implode-dictionary --implode-literals --method --method-for --zip' qvtool pack --
expect 'deflate implode shrink store' qvtool pack --method ''
expect 'epub html reader text' qvtool export --format ''
expect 'folder' qvtool export --readers ''
# export's metadata options take a value of the user's, then the issue follows.
expect '' qvtool export --date ''
expect 'OLD.DAT folder issue.zip my issue.dat' qvtool export --title 'QuEnVoRa #1' ''
expect 'auto' qvtool scramble --key a
# Archives: folders and *.dat / *.zip in any case, never other files.
expect 'OLD.DAT folder issue.zip my issue.dat' qvtool list ''
expect 'OLD.DAT folder issue.zip my issue.dat' qvtool extract -q -d folder ''
expect 'folder' qvtool extract -d ''
expect 'OLD.DAT folder issue.zip my issue.dat' qvtool extract -T 4 ''
expect 'my issue.dat' qvtool lint my
# After the archive come patterns, not files.
expect '' qvtool list issue.zip ''
# pack: a folder, then any file.
expect 'folder' qvtool pack --method store ''
expect 'OLD.DAT folder issue.zip my issue.dat notes.txt' qvtool pack folder ''
# unpack: an issue, then a folder.
expect '--help --overwrite --to-utf8' qvtool unpack --
expect 'OLD.DAT folder issue.zip my issue.dat' qvtool unpack --to-utf8 ''
expect 'folder' qvtool unpack issue.zip ''
finish
