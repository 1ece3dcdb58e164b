#!/usr/bin/env bash
# Installs the missing Debian packages of the given sections of tools/packages.txt.
# Usage: tools/setup.sh build [test]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "tools/setup.sh: no dpkg here; skipping the Debian packages (CMake must find Qt 6 itself)." >&2
  exit 0
fi
want=" $* "
missing=()
section=""
while IFS= read -r line; do
  line=${line%%#*}
  line=$(echo "$line" | xargs)
  [ -z "$line" ] && continue
  if [[ $line =~ ^\[(.*)\]$ ]]; then section=${BASH_REMATCH[1]}; continue; fi
  [[ $want == *" $section "* ]] || continue
  if ! dpkg-query -W -f='${Status}' "$line" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$line")
  fi
done < "$here/packages.txt"
# The lab's tests run under ru_RU.UTF-8 too; package locales gives localedef, not the locale.
russian_locale() {
  [[ $want == *" test "* ]] || return 0
  locale -a 2>/dev/null | grep -qix 'ru_RU.utf-\?8' && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "The tests need the locale ru_RU.UTF-8. Make it as root, then run this command again:" >&2
    echo "  localedef -i ru_RU -f UTF-8 ru_RU.UTF-8" >&2
    return 1
  fi
  echo "Making the locale ru_RU.UTF-8"
  localedef -i ru_RU -f UTF-8 ru_RU.UTF-8
}
if [ ${#missing[@]} -eq 0 ]; then
  russian_locale
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "Missing Debian packages. Install them as root, then run this command again:" >&2
  echo "  apt-get install --no-install-recommends ${missing[*]}" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
if ! apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null; then
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
russian_locale
