# The installed manual pages, desktop entries, metainfo and MIME type pass the
# tools that read them.
source "$(dirname "$0")/common.sh"
skip_unless mandoc desktop-file-validate appstreamcli update-mime-database
install_tree

for page in "$prefix"/share/man/man1/qvtool.1.gz "$prefix"/share/man/man6/quenvora.6.gz; do
  [ -f "$page" ] || fail "$page is not installed"
  # Under its own name: mandoc checks the section against the name's suffix.
  plain="$scratch/$(basename "$page" .gz)"
  zcat "$page" >"$plain"
  mandoc -Tlint -W warning "$plain" || fail "mandoc -Tlint: $(basename "$page")"
done

desktop=("$prefix"/share/applications/*.desktop)
[ ${#desktop[@]} -eq 2 ] || fail "expected 2 desktop entries, found ${#desktop[@]}"
for entry in "${desktop[@]}"; do
  desktop-file-validate "$entry" || fail "desktop-file-validate: $(basename "$entry")"
  icon=$(sed -n 's/^Icon=//p' "$entry")
  [ -f "$prefix/share/icons/hicolor/48x48/apps/$icon.png" ] || fail "$(basename "$entry"): no icon $icon"
  grep -q '^MimeType=application/x-quenvora;$' "$entry" || fail "$(basename "$entry"): no MIME type"
done

metainfo=("$prefix"/share/metainfo/*.metainfo.xml)
appstreamcli validate --no-net "${metainfo[@]}" || fail "appstreamcli validate"
for launchable in $(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "${metainfo[@]}"); do
  [ -f "$prefix/share/applications/$launchable" ] || fail "metainfo names $launchable, which is not installed"
done

# The MIME database built from our type alone names quenvora.dat by its glob.
update-mime-database "$prefix/share/mime" 2>/dev/null
grep -qx 'application/x-quenvora:quenvora.dat' <(cut -d : -f 2- "$prefix/share/mime/globs2") ||
  fail "update-mime-database does not give quenvora.dat its type"
finish
