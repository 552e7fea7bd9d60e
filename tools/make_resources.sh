#!/usr/bin/env bash
# Regenerates everything under resources/ from scratch: the spoken clips (espeak-ng and sox), the
# alert chime, the portraits and the icon, then checks every file; and the desktop's icons in
# dist/icons/ from the same design as the icon. Running it again gives the same bytes. Usage: tools/make_resources.sh [--build-tree DIR] [CONTACT_SHEET.png]
# The lines come from the catalogue_dump target, built in DIR (configured there if it is not yet)
# or in a throwaway build tree.
set -euo pipefail
tools="$(cd "$(dirname "$0")" && pwd)"
repo="$(dirname "$tools")"
res="$repo/resources"
icons="$repo/dist/icons"
py=/usr/bin/python3  # Debian's, which has PIL
tree=
if [ "${1:-}" = --build-tree ]; then
  tree="$(realpath -m "$2")"
  shift 2
fi

for tool in espeak-ng sox cmake ninja g++; do
  command -v "$tool" >/dev/null ||
    { echo "needs $tool (apt-get install espeak-ng sox cmake ninja-build g++)" >&2; exit 1; }
done
"$py" -c 'import PIL' 2>/dev/null || { echo "needs python3-pil for $py" >&2; exit 1; }
"$py" -c "from PIL import ImageFont; ImageFont.truetype('DejaVuSans-Bold.ttf', 10)" 2>/dev/null ||
  { echo "needs fonts-dejavu-core" >&2; exit 1; }

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# The catalogue is the one source of the lines: build its dump and read them from there.
tree="${tree:-$tmp/build}"
[ -f "$tree/CMakeCache.txt" ] ||
  cmake -S "$repo" -B "$tree" -G Ninja -DBLATHERBY_QT=OFF -DBLATHERBY_TESTS=OFF >/dev/null
cmake --build "$tree" --target catalogue_dump >/dev/null
"$tree/src/app/catalogue_dump" > "$tmp/catalogue.tsv"

for d in wave sound bitmap icon; do
  rm -rf "${res:?}/$d"
  mkdir -p "$res/$d"
done
rm -rf "$icons"
"$py" "$tools/make_waves.py" "$res" < "$tmp/catalogue.tsv"
"$py" "$tools/make_pictures.py" "$res" --icons "$icons" ${1:+"$1"}
"$py" "$tools/verify_resources.py" "$res" "$tmp/catalogue.tsv"
