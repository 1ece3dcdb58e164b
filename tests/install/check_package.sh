#!/usr/bin/env bash
# Installs the build twice, as a packager does (cmake --install with DESTDIR) and as the Debian
# package (cpack -G DEB, unpacked with dpkg -x), and checks that each tree holds what its
# desktop entry promises: the program, the documents' folder with FILES/, the icons.
# Usage: check_package.sh <build dir> <source dir> <scratch dir> <project version>
set -uo pipefail
build=$1
source=$2
scratch=$3
version=$4

# The six documents the menu opens, under FILES/ of the program's working folder.
documents=(Spravka_viscosity_water_air.doc Spravka_viscosity_water_air.xls Altavan.doc
           Kvartonsky.doc Mertal.doc uprav.doc)
iconSizes=(16 32 48 64 128 256)

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The value of a key of the [Desktop Entry] group.
entry_value() {
  awk -v key="$2" -F= '
    /^\[/ { inEntry = ($0 == "[Desktop Entry]") }
    inEntry && $1 == key { sub(/^[^=]*=/, ""); print; exit }' "$1"
}

# Width x height from a PNG file's header.
png_size() {
  od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", $1*16777216 + $2*65536 + $3*256 + $4, $5*16777216 + $6*65536 + $7*256 + $8 }'
}

# check_tree <label> <root> <prefix>: the tree installed for <prefix> and placed under <root>.
check_tree() {
  local label=$1 root=$2 prefix=$3
  local entry=$root$prefix/share/applications/altavan.desktop
  if [ ! -f "$entry" ]; then
    fail "$label: no desktop entry at $entry"
    return
  fi

  local report
  if ! report=$(desktop-file-validate "$entry" 2>&1); then
    fail "$label: desktop-file-validate rejects the entry: $report"
  elif grep -qE ': (error|warning): ' <<<"$report"; then
    fail "$label: desktop-file-validate complains: $report"
  fi

  local name categories exec path icon
  name=$(entry_value "$entry" Name)
  categories=$(entry_value "$entry" Categories)
  exec=$(entry_value "$entry" Exec)
  path=$(entry_value "$entry" Path)
  icon=$(entry_value "$entry" Icon)
  [ "$name" = "Моделирование Альтавановского движения" ] || fail "$label: Name is '$name'"
  [ "$categories" = "Education;Science;Physics;" ] || fail "$label: Categories is '$categories'"

  # Exec names the program, which the menu finds on PATH: <prefix>/bin.
  [ "$exec" = altavan ] || fail "$label: Exec is '$exec'"
  local program=$root$prefix/bin/$exec
  if [ ! -f "$program" ] || [ ! -x "$program" ]; then
    fail "$label: $program is not an executable file"
  elif ! od -An -c -N4 "$program" | grep -q 'E   L   F'; then
    fail "$label: $program is not an ELF program"
  fi

  # Path is the final location (no DESTDIR) of the folder that holds FILES/.
  [ "$path" = "$prefix/share/altavan" ] || fail "$label: Path is '$path', expected '$prefix/share/altavan'"
  local document
  for document in "${documents[@]}"; do
    if [ ! -f "$root$path/FILES/$document" ]; then
      fail "$label: $path/FILES/$document is missing"
    elif ! cmp -s "$root$path/FILES/$document" "$source/FILES/$document"; then
      fail "$label: $path/FILES/$document differs from the repository's"
    fi
  done

  local size file
  for size in "${iconSizes[@]}"; do
    file=$root$prefix/share/icons/hicolor/${size}x${size}/apps/$icon.png
    if [ ! -f "$file" ]; then
      fail "$label: icon $file is missing"
    elif [ "$(png_size "$file")" != "${size}x${size}" ]; then
      fail "$label: icon $file is $(png_size "$file"), not ${size}x${size}"
    fi
  done
}

rm -rf "$scratch"
mkdir -p "$scratch"

# A packager's staged install: the entry must name /opt/altavan, not the staging folder.
if ! DESTDIR="$scratch/stage" cmake --install "$build" --prefix /opt/altavan >"$scratch/install.log" 2>&1; then
  cat "$scratch/install.log" >&2
  fail "cmake --install failed"
else
  check_tree "cmake --install" "$scratch/stage" /opt/altavan
fi

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/package" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log" >&2
  fail "cpack -G DEB failed"
  exit 1
fi
debs=("$scratch"/package/*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  fail "cpack made ${#debs[@]} packages: ${debs[*]}"
  exit 1
fi
deb=${debs[0]}

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = altavan ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version-1" ] || fail "Version is '$(field Version)', expected '$version-1'"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is '$(field Architecture)'"
[ "$(field Maintainer)" = "altavan developers" ] || fail "Maintainer is '$(field Maintainer)'"
[ "$(field Section)" = science ] || fail "Section is '$(field Section)'"
[ -n "$(field Description)" ] || fail "the package has no description"
if outside=$(dpkg-deb -c "$deb" | awk '{ print $6 }' | grep -v '^\./usr/'); then
  fail "files outside /usr: $outside"
fi

dpkg -x "$deb" "$scratch/root" || fail "dpkg -x failed"
check_tree "Debian package" "$scratch/root" /usr

# Depends names the package of every library the program is linked with, Qt Widgets among them.
depends=$(field Depends)
packages_of_depends=$(tr ',|' '\n\n' <<<"$depends" | sed 's/(.*)//; s/[[:space:]]//g; /^$/d')
grep -qx libqt6widgets6 <<<"$packages_of_depends" || fail "Depends lacks libqt6widgets6: $depends"
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
while read -r soname; do
  owner=$(dpkg -S "*/$multiarch/$soname" 2>/dev/null | head -1 | cut -d: -f1)
  if [ -z "$owner" ]; then
    fail "no installed package holds $soname"
  elif ! grep -qx "$owner" <<<"$packages_of_depends"; then
    fail "$soname comes from $owner, which Depends lacks: $depends"
  fi
done < <(objdump -p "$scratch/root/usr/bin/altavan" | awk '$1 == "NEEDED" { print $2 }')

# The packaged (stripped) program starts in the entry's working folder and keeps running.
if [ -x "$scratch/root/usr/bin/altavan" ]; then
  (cd "$scratch/root/usr/share/altavan" && timeout 5 "$scratch/root/usr/bin/altavan" >"$scratch/run.log" 2>&1)
  status=$?
  [ $status -eq 124 ] || fail "the packaged program ended with status $status within 5 s: $(cat "$scratch/run.log")"
fi

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "installed tree and $(basename "$deb") check out"
