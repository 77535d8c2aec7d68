# The packages each use installs, for a user without root who has every
# build package and none of the test suite's tools: building, `make
# install` and `make package` go on without calling sudo or apt; the test
# suite's use asks for its own tools. dpkg-query, id, sudo, apt-get and npm
# are stand-ins that answer for that user and record what is asked of them.
source "$(dirname "$0")/common.sh"
stubs="$scratch/stubs"
mkdir -p "$stubs"
export QV_CALLS="$scratch/calls"
: >"$QV_CALLS"
cat >"$stubs/dpkg-query" <<'STUB'
#!/bin/sh
for package; do :; done
case $package in
  chromium | default-jre-headless | unzip | clang) exit 1 ;;
  *) printf 'install ok installed' ;;
esac
STUB
printf '#!/bin/sh\necho 1000\n' >"$stubs/id"
printf '#!/bin/sh\necho "sudo $*" >>"$QV_CALLS"\n' >"$stubs/sudo"
printf '#!/bin/sh\necho "apt-get $*" >>"$QV_CALLS"\n' >"$stubs/apt-get"
printf '#!/bin/sh\necho "npm $*" >>"$QV_CALLS"\n' >"$stubs/npm"
chmod +x "$stubs"/*

as_user() { PATH="$stubs:$PATH" "$@"; }

as_user "$source_dir/scripts/install-deps" build >/dev/null || fail "install-deps build: exit status $?"
[ ! -s "$QV_CALLS" ] || fail "install-deps build called: $(cat "$QV_CALLS")"

as_user "$source_dir/scripts/install-deps" test >/dev/null || fail "install-deps test: exit status $?"
grep -q '^sudo apt-get install .*chromium default-jre-headless' "$QV_CALLS" ||
  fail "install-deps test did not install the test suite's tools: $(cat "$QV_CALLS")"
grep -qw 'clang' "$QV_CALLS" && fail "install-deps test installed the fuzz targets' clang"

# What each make target installs before it builds.
for target in install package run build test; do
  asked=$(make -C "$source_dir" -n "$target" PREFIX="$scratch/prefix" | grep '^scripts/install-deps' | paste -sd ';')
  want='scripts/install-deps build'
  # The test tools before the configure step, which looks for the peers.
  [ "$target" != test ] || want="scripts/install-deps test;$want"
  [ "$asked" = "$want" ] || fail "make $target installs with '$asked', not '$want'"
done
finish
