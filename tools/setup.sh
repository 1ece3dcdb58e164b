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
[ ${#missing[@]} -eq 0 ] && exit 0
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
