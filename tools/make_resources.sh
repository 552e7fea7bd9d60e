#!/usr/bin/env bash
# Regenerates everything under resources/ from scratch: the spoken clips (espeak-ng and sox), the
# alert chime, the portraits and the icon, then checks every file. Running it again gives the same
# bytes. Usage: tools/make_resources.sh [CONTACT_SHEET.png]
set -euo pipefail
tools="$(cd "$(dirname "$0")" && pwd)"
repo="$(dirname "$tools")"
res="$repo/resources"
py=/usr/bin/python3  # Debian's, which has PIL

for tool in espeak-ng sox g++; do
  command -v "$tool" >/dev/null || { echo "needs $tool (apt-get install espeak-ng sox g++)" >&2; exit 1; }
done
"$py" -c 'import PIL' 2>/dev/null || { echo "needs python3-pil for $py" >&2; exit 1; }
"$py" -c "from PIL import ImageFont; ImageFont.truetype('DejaVuSans-Bold.ttf', 10)" 2>/dev/null ||
  { echo "needs fonts-dejavu-core" >&2; exit 1; }

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# The catalogue is the one source of the lines: build its dump and read them from there.
g++ -std=c++20 -O1 -I "$repo/src/app" "$repo/src/app/catalogue_dump.cpp" "$repo/src/app/catalogue.cpp" \
  -o "$tmp/catalogue_dump"
"$tmp/catalogue_dump" > "$tmp/catalogue.tsv"

for d in wave sound bitmap icon; do
  rm -rf "${res:?}/$d"
  mkdir -p "$res/$d"
done
"$py" "$tools/make_waves.py" "$res" < "$tmp/catalogue.tsv"
"$py" "$tools/make_pictures.py" "$res" ${1:+"$1"}
"$py" "$tools/verify_resources.py" "$res" "$tmp/catalogue.tsv"
