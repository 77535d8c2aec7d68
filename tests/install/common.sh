# Shared by the install checks: the arguments, a scratch folder removed on
# exit, the installed tree, skips and failures.
set -euo pipefail
source_dir=$1
build_dir=$2
scratch=$(mktemp -d)
trap 'chmod -R u+w "$scratch" 2>/dev/null; rm -rf "$scratch"' EXIT
failures=0

skip_unless() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "SKIPPED: $tool is not installed"
      exit 77
    fi
  done
}

fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# The project installed under $scratch/prefix, as `cmake --install` does it.
install_tree() {
  prefix="$scratch/prefix"
  cmake --install "$build_dir" --prefix "$prefix" >/dev/null
}

finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "all checks passed"
}
