#!/usr/bin/env bash
# The lab's desktop entry as a file manager reads it for "Open with": accepted by
# desktop-file-validate, passing the file to the program (%f), and declaring the recordings'
# and tracks' MIME types by the names the shared MIME database knows them by (an alias or a
# misspelt type would never match a file).
# Usage: check_desktop_entry.sh <entry>
set -uo pipefail
entry=$1
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

value() {
  awk -v key="$1" -F= '
    /^\[/ { inEntry = ($0 == "[Desktop Entry]") }
    inEntry && $1 == key { sub(/^[^=]*=/, ""); print; exit }' "$entry"
}

if ! report=$(desktop-file-validate "$entry" 2>&1); then
  fail "desktop-file-validate rejects $entry: $report"
elif grep -qE ': (error|warning): ' <<<"$report"; then
  fail "desktop-file-validate complains about $entry: $report"
fi

exec=$(value Exec)
[ "$exec" = "altavan-lab %f" ] || fail "Exec is '$exec', expected 'altavan-lab %f'"

declared=$(value MimeType | tr ';' '\n' | sed '/^$/d' | sort)
expected=$(printf '%s\n' image/tiff video/x-msvideo video/mp4 video/quicktime video/x-matroska text/csv | sort)
[ "$declared" = "$expected" ] || fail "MimeType declares '$(tr '\n' ' ' <<<"$declared")', expected '$(tr '\n' ' ' <<<"$expected")'"
database=/usr/share/mime/types
if [ -f "$database" ]; then
  while read -r type; do
    [ -z "$type" ] || grep -qx "$type" "$database" || fail "$type is not a type of the shared MIME database"
  done <<<"$declared"
else
  fail "no shared MIME database at $database (package shared-mime-info)"
fi

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "$entry checks out: Exec=$exec, MimeType=$(value MimeType)"
