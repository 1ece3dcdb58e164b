#!/usr/bin/env bash
# Installs the build twice, as a packager does (cmake --install with DESTDIR) and as the Debian
# package (cpack -G DEB, unpacked with dpkg -x), and checks that each tree holds what the desktop
# entries of both programs promise (the programs, the documents' folder with FILES/, the icons),
# AppStream metadata that appstreamcli accepts, the manual pages, copyright and changelog; and
# that lintian finds no error and no warning in the package.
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

# check_program <label> <root> <prefix> <entry file> <Name> <program>: a desktop entry that
# desktop-file-validate accepts, with its name, categories, program and icons.
check_program() {
  local label=$1 root=$2 prefix=$3 entryName=$4 expectedName=$5 program=$6
  local entry=$root$prefix/share/applications/$entryName
  if [ ! -f "$entry" ]; then
    fail "$label: no desktop entry at $entry"
    return
  fi

  local report
  if ! report=$(desktop-file-validate "$entry" 2>&1); then
    fail "$label: desktop-file-validate rejects $entryName: $report"
  elif grep -qE ': (error|warning): ' <<<"$report"; then
    fail "$label: desktop-file-validate complains about $entryName: $report"
  fi

  local name categories exec icon
  name=$(entry_value "$entry" Name)
  categories=$(entry_value "$entry" Categories)
  exec=$(entry_value "$entry" Exec)
  icon=$(entry_value "$entry" Icon)
  [ "$name" = "$expectedName" ] || fail "$label: Name of $entryName is '$name'"
  [ "$categories" = "Education;Science;Physics;" ] || fail "$label: Categories of $entryName is '$categories'"

  # Exec names the program, which the menu finds on PATH: <prefix>/bin; the lab's passes it the
  # file opened with it.
  local expectedExec=$program
  [ "$program" = altavan-lab ] && expectedExec="$program %f"
  [ "$exec" = "$expectedExec" ] || fail "$label: Exec of $entryName is '$exec'"
  local file=$root$prefix/bin/$program
  if [ ! -f "$file" ] || [ ! -x "$file" ]; then
    fail "$label: $file is not an executable file"
  elif ! od -An -c -N4 "$file" | grep -q 'E   L   F'; then
    fail "$label: $file is not an ELF program"
  fi

  # Each program has its own picture in every size.
  [ "$icon" = "$program" ] || fail "$label: Icon of $entryName is '$icon'"
  local size
  for size in "${iconSizes[@]}"; do
    file=$root$prefix/share/icons/hicolor/${size}x${size}/apps/$icon.png
    if [ ! -f "$file" ]; then
      fail "$label: icon $file is missing"
    elif [ "$(png_size "$file")" != "${size}x${size}" ]; then
      fail "$label: icon $file is $(png_size "$file"), not ${size}x${size}"
    fi
  done
}

# check_tree <label> <root> <prefix>: the tree installed for <prefix> and placed under <root>.
check_tree() {
  local label=$1 root=$2 prefix=$3
  check_program "$label" "$root" "$prefix" altavan.desktop "Моделирование Альтавановского движения" altavan
  check_program "$label" "$root" "$prefix" altavan-lab.desktop "Альтаван — лаборатория" altavan-lab
  if cmp -s "$root$prefix/share/icons/hicolor/32x32/apps/altavan.png" \
            "$root$prefix/share/icons/hicolor/32x32/apps/altavan-lab.png"; then
    fail "$label: the two programs have the same icon"
  fi

  # Path is the final location (no DESTDIR) of the folder that holds FILES/.
  local entry=$root$prefix/share/applications/altavan.desktop path
  path=$(entry_value "$entry" Path)
  [ "$path" = "$prefix/share/altavan" ] || fail "$label: Path is '$path', expected '$prefix/share/altavan'"
  local document
  for document in "${documents[@]}"; do
    if [ ! -f "$root$path/FILES/$document" ]; then
      fail "$label: $path/FILES/$document is missing"
    elif ! cmp -s "$root$path/FILES/$document" "$source/FILES/$document"; then
      fail "$label: $path/FILES/$document differs from the repository's"
    fi
  done

  # AppStream: each program's component, accepted on its own and with the tree's desktop entries.
  local metainfo launchable release
  for metainfo in org.example.altavan:altavan.desktop org.example.altavan_lab:altavan-lab.desktop; do
    launchable=${metainfo#*:}
    metainfo=$root$prefix/share/metainfo/${metainfo%%:*}.metainfo.xml
    if [ ! -f "$metainfo" ]; then
      fail "$label: $metainfo is missing"
      continue
    fi
    report=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1)
    echo "$label: appstreamcli validate $(basename "$metainfo"): $report"
    grep -qE '^ *[EW]: ' <<<"$report" && fail "$label: appstreamcli validate complains: $report"
    grep -q "<launchable type=\"desktop-id\">$launchable</launchable>" "$metainfo" ||
      fail "$label: $metainfo does not launch $launchable"
    release=$(grep -o '<release version="[^"]*"' "$metainfo" | head -1 | cut -d'"' -f2)
    [ "$release" = "$version" ] || fail "$label: the latest release of $metainfo is '$release'"
  done
  report=$(appstreamcli validate-tree --no-net --pedantic "$root$prefix" 2>&1)
  grep -qE '^ *[EW]: |dir-no-metadata-found' <<<"$report" &&
    fail "$label: appstreamcli validate-tree complains: $report"

  # Manual pages, compressed, with a whatis line and no complaint from man; the documents'
  # folder they name is the final one.
  local page text section
  for page in altavan altavan-lab; do
    file=$root$prefix/share/man/man1/$page.1.gz
    if [ ! -f "$file" ]; then
      fail "$label: manual page $file is missing"
      continue
    fi
    lexgrog "$file" | grep -q ": \"$page - " || fail "$label: $file has no whatis line: $(lexgrog "$file" 2>&1)"
    report=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null)
    [ -z "$report" ] || fail "$label: man warns about $file: $report"
    text=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$file" 2>/dev/null)
    for section in OPTIONS "EXIT STATUS" FILES EXAMPLES; do
      grep -qx "$section" <<<"$text" || fail "$label: $file has no $section section"
    done
  done
  grep -qF "cd $prefix/share/altavan && altavan" <<<"$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l \
    "$root$prefix/share/man/man1/altavan.1.gz" 2>/dev/null)" ||
    fail "$label: altavan(1) does not name $prefix/share/altavan"

  # The licence in the machine-readable format, and the changelog of this version.
  local doc=$root$prefix/share/doc/altavan
  if [ ! -f "$doc/copyright" ]; then
    fail "$label: $doc/copyright is missing"
  else
    grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$doc/copyright" ||
      fail "$label: $doc/copyright is not in the machine-readable format"
    grep -qx 'License: GPL-3+' "$doc/copyright" || fail "$label: $doc/copyright names no GPL-3+ licence"
  fi
  local changelog=$doc/changelog.Debian.gz entryVersion
  if [ ! -f "$changelog" ]; then
    fail "$label: $changelog is missing"
  else
    entryVersion=$(zcat "$changelog" >"$scratch/changelog" && dpkg-parsechangelog -l "$scratch/changelog" -S Version)
    [ "$entryVersion" = "$version-1" ] || fail "$label: the changelog's latest version is '$entryVersion'"
  fi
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
grep -qE '^[^<>@]+ <[^<>@ ]+@[^<>@ ]+>$' <<<"$(field Maintainer)" || fail "Maintainer is '$(field Maintainer)'"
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
done < <(objdump -p "$scratch/root/usr/bin/altavan" "$scratch/root/usr/bin/altavan-lab" |
         awk '$1 == "NEEDED" { print $2 }' | sort -u)

# lintian (as root it wants --allow-root) may report information, never an error or a warning.
report=$(lintian --allow-root --tag-display-limit 0 "$deb" 2>&1)
echo "lintian $(basename "$deb"): ${report:-no tags}"
grep -qE '^[EW]: ' <<<"$report" && fail "lintian finds errors or warnings: $report"

# The packaged (stripped) program starts in the entry's working folder and keeps running.
if [ -x "$scratch/root/usr/bin/altavan" ]; then
  (cd "$scratch/root/usr/share/altavan" && timeout 5 "$scratch/root/usr/bin/altavan" >"$scratch/run.log" 2>&1)
  status=$?
  [ $status -eq 124 ] || fail "the packaged program ended with status $status within 5 s: $(cat "$scratch/run.log")"
fi
labVersion=$("$scratch/root/usr/bin/altavan-lab" --version 2>&1)
[ "$labVersion" = "altavan-lab $version" ] || fail "the packaged altavan-lab --version says '$labVersion'"

# The licence the copyright file names is the project's.
grep -q 'Version 3, 29 June 2007' "$source/LICENSE" 2>/dev/null || fail "$source/LICENSE is not the GPL 3"

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "installed tree and $(basename "$deb") check out"
