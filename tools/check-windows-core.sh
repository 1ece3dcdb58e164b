#!/usr/bin/env bash
# Shows that the core library computes the same on Windows: cross-compiles every source of
# altavan_core and of the lab's Qt-free core (altavan_lab_engine, altavan_lab_io and
# altavan_lab_core, the command line's Windows console code included) with mingw-w64 (64-bit),
# builds tools/windows-core-check.cpp natively and for Windows, runs the Windows build under Wine
# and compares the two outputs line by line (model, extended operations, rounding, number texts,
# value texts, the RTF bytes of a table, a seeded walk with both fields' pixels, the file calls
# of the recording writer). Then compiles
# the Windows resource script with the icon and reads the version resource back under Wine.
#
# The lab's readers of files include the headers of libtiff, FFmpeg, libzip and pugixml. There are
# no Windows builds of those here, so their sources are compiled against Debian's headers, which
# are portable (fixed-width types, x86-64 byte order, as the Windows target has), and not linked.
#
# Not part of ./test.sh: mingw-w64 and Wine take over 1 GB. Needs, on Debian 12:
#   apt-get install --no-install-recommends g++-mingw-w64-x86-64-posix wine wine64
# and the -dev packages of the libraries above (tools/packages.txt), as the build does.
# Usage: tools/check-windows-core.sh [source tree]   (default: this repository)
# Works in build-windows-check/ of the repository; exits non-zero on any difference or failure.
set -uo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tree=$(cd "${1:-$repo}" && pwd)
work=$repo/build-windows-check
cross=x86_64-w64-mingw32-g++
windres=x86_64-w64-mingw32-windres
flags=(-std=c++17 -O3 -DNDEBUG -Wall -Wextra -ffp-contract=off -fno-fast-math '-DALTAVAN_FILE_VERSION="check"')

for tool in g++ "$cross" "$windres" wine cmake; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is missing. On Debian 12, as root:" >&2
    echo "  apt-get install --no-install-recommends g++-mingw-w64-x86-64-posix wine wine64" >&2
    exit 2
  fi
done

rm -rf "$work"
mkdir -p "$work/native" "$work/windows"
problems=0
problem() {
  echo "PROBLEM: $*"
  problems=$((problems + 1))
}

echo "== Source tree: $tree ($(git -C "$tree" rev-parse --short HEAD 2>/dev/null || echo "not a git tree"))"
echo "== Compilers: $(g++ -dumpfullversion) native, $($cross -dumpfullversion) $($cross -dumpmachine)"

# The core's sources as the build lists them: each folder of src/ (the lab's at any depth)
# names its core sources in a target_sources(altavan_core ...) or, for the lab's own Qt-free
# core, target_sources(altavan_lab_engine|altavan_lab_io|altavan_lab_core ...) block of its CMakeLists.txt.
sources=()
while IFS= read -r list; do
  folder=$(dirname "${list#"$tree/src/"}")
  while IFS= read -r source; do sources+=("$folder/$source"); done < <(
    awk '/^target_sources\((altavan_core|altavan_lab_engine|altavan_lab_io|altavan_lab_core)/ { inList = 1; next }
         inList && /\)/ { inList = 0 }
         inList' "$list" | tr ' ' '\n' | grep '\.cpp$')
done < <(find "$tree/src" -mindepth 2 -name CMakeLists.txt | sort)
if [ ${#sources[@]} -eq 0 ]; then
  echo "no sources of altavan_core found in $tree/src/*/CMakeLists.txt" >&2
  exit 2
fi

# The libraries' headers alone, each linked into one folder: the whole of /usr/include (or its
# x86_64-linux-gnu folder, where the headers that say the architecture's sizes and byte order
# live: tiffconf.h, libavutil/avconfig.h) would put glibc's headers before mingw-w64's.
libraries=$work/library-headers
mkdir -p "$libraries"
multiarch=/usr/include/x86_64-linux-gnu
for header in /usr/include/{pugixml.hpp,pugiconfig.hpp,zip.h,zipconf.h} "$multiarch"/{tiff.h,tiffconf.h,tiffio.h,tiffvers.h} \
              "$multiarch"/{libavcodec,libavformat,libavutil,libswscale,libswresample}; do
  if [ -e "$header" ]; then
    ln -s "$header" "$libraries/"
  else
    problem "$header is missing (the -dev packages of tools/packages.txt)"
  fi
done
# The lab's readers of files: compiled, not linked nor run.
with_libraries=0
for source in "${sources[@]}"; do
  if grep -qE '^#include <(tiffio\.h|zip\.h|pugixml\.hpp|lib(av|sw)[a-z]*/)' "$tree/src/$source"; then
    with_libraries=$((with_libraries + 1))
  fi
done

echo "== Compiling the ${#sources[@]} core sources for Windows ($with_libraries against the libraries' headers)"
for source in "${sources[@]}"; do
  object=$(tr / _ <<<"${source%.cpp}").o
  g++ "${flags[@]}" -I"$tree/src" -isystem "$libraries" -c "$tree/src/$source" -o "$work/native/$object" \
    2>"$work/native/$object.log" ||
    problem "native compile of src/$source failed: $(grep -m1 'error' "$work/native/$object.log")"
  if ! $cross "${flags[@]}" -I"$tree/src" -isystem "$libraries" -c "$tree/src/$source" -o "$work/windows/$object" \
      2>"$work/windows/$object.log"; then
    problem "Windows compile of src/$source failed:"
    grep 'error' "$work/windows/$object.log" | sed 's/^/    /' | head -8
  fi
done
ar rcs "$work/native/libaltavan_core.a" "$work"/native/*.o 2>/dev/null
x86_64-w64-mingw32-ar rcs "$work/windows/libaltavan_core.a" "$work"/windows/*.o 2>/dev/null

echo "== Building the check program"
g++ "${flags[@]}" -I"$tree/src" "$repo/tools/windows-core-check.cpp" "$work/native/libaltavan_core.a" \
  -o "$work/native/check" 2>"$work/native/check.log" || { cat "$work/native/check.log"; problem "native check program does not build"; }
$cross "${flags[@]}" -I"$tree/src" "$repo/tools/windows-core-check.cpp" "$work/windows/libaltavan_core.a" \
  -static -o "$work/windows/check.exe" 2>"$work/windows/check.log" ||
  { problem "Windows check program does not build:"
    grep -oE "undefined reference to \`[^(']*|error: .*" "$work/windows/check.log" | sort -u | head -8 | sed 's/^/    /'; }

export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ -x "$work/native/check" ] && [ -f "$work/windows/check.exe" ]; then
  echo "== Running natively and under Wine ($(wine --version))"
  "$work/native/check" >"$work/native.txt" || problem "native check program failed"
  wine "$work/windows/check.exe" 2>"$work/wine.log" | tr -d '\r' >"$work/windows.txt" ||
    problem "Windows check program failed under Wine: $(tail -3 "$work/wine.log")"
  lines=$(wc -l <"$work/native.txt")
  if [ "$lines" -eq 0 ] || [ ! -s "$work/windows.txt" ]; then
    problem "no output to compare"
  elif diff -u "$work/native.txt" "$work/windows.txt" >"$work/difference.txt"; then
    echo "identical: all $lines lines"
  else
    differing=$(grep -c '^-[^-]' "$work/difference.txt")
    problem "$differing of $lines lines differ (all of it: $work/difference.txt)"
    # Sine and cosine of the 360 whole-degree directions: extended bits, then as stored doubles.
    paste -d'|' <(grep '^Sin/Cos ' "$work/native.txt") <(grep '^Sin/Cos ' "$work/windows.txt") | awk -F'|' '
      { split($1, n, " "); split($2, w, " ")
        if (n[3] != w[3] || n[4] != w[4]) extended++
        if (n[7] != w[7] || n[8] != w[8]) { doubles++; degrees = degrees " " substr(n[2], 1, length(n[2]) - 1) } }
      END { if (extended) printf "    Sin/Cos: %d of %d directions differ in extended, %d as doubles (degrees:%s)\n",
                                 extended, NR, doubles, degrees }'
    grep -E '^[-+][^-+]' "$work/difference.txt" | grep -vE '^[-+]Sin/Cos ' | head -40 | sed 's/^/    /'
  fi
  echo "some lines of the native output:"
  grep -E '^(Extended|MeanStep defaults|ValueText (71/5|84/5|20/7|d )|Round (2.5|-2.5|2\^63)|StrToFloat .(0,35|4,94)|RTF two|Walk)' \
    "$work/native.txt" | sed 's/^/    /'
fi

echo "== Windows resources: version and icon"
version=$(sed -n 's/^project(altavan VERSION \([0-9.]*\).*/\1/p' "$tree/CMakeLists.txt")
description=$(grep -o 'DESCRIPTION "[^"]*"' "$tree/CMakeLists.txt" | head -1 | sed 's/^DESCRIPTION "\(.*\)"$/\1/')
IFS=. read -r major minor patch tweak <<<"$version"
# configure_file itself, with the values the project sets, so the script sees what CMake makes.
cat >"$work/configure-rc.cmake" <<CMAKE
set(PROJECT_VERSION "$version")
set(PROJECT_VERSION_MAJOR "$major")
set(PROJECT_VERSION_MINOR "$minor")
set(PROJECT_VERSION_PATCH "$patch")
set(PROJECT_VERSION_TWEAK "$tweak")
set(PROJECT_DESCRIPTION "$description")
configure_file("$tree/src/app/altavan.rc.in" "$work/resources/altavan.rc" @ONLY)
CMAKE
mkdir -p "$work/resources"
if ! cmake -P "$work/configure-rc.cmake"; then
  problem "altavan.rc.in does not configure"
# Run from another folder, the icon is found on the include path, as the CMake build gives it.
elif ! (cd "$work" && $windres -I"$tree/packaging/icons" -O coff "$work/resources/altavan.rc" "$work/resources/altavan.res.o") \
    2>"$work/resources/windres.log"; then
  problem "windres rejects the resource script: $(cat "$work/resources/windres.log")"
elif ! $cross -std=c++17 -O2 "$repo/tools/windows-resource-check.cpp" "$work/resources/altavan.res.o" -lversion -static \
    -o "$work/resources/check.exe" 2>"$work/resources/link.log"; then
  problem "the resource check program does not build: $(head -5 "$work/resources/link.log")"
else
  wine "$work/resources/check.exe" 2>>"$work/wine.log" | tr -d '\r' >"$work/resources.txt"
  sed 's/^/    /' "$work/resources.txt"
  expected=("numeric file version: $version" "numeric product version: $version" "file type: application"
            "FileVersion: $version" "ProductVersion: $version" "icon IDI_ICON1: 1 picture(s) 32x32 24-bit"
            "icon loads at 32x32: yes")
  for line in "${expected[@]}"; do
    grep -qxF "$line" "$work/resources.txt" || problem "expected '$line'"
  done
fi

if [ $problems -ne 0 ]; then
  echo "== $problems problem(s)"
  exit 1
fi
echo "== The Windows build of the core computes the same, byte for byte; the resources are in place"
