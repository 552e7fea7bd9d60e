#!/usr/bin/env bash
# Regenerates everything under resources/ from scratch: the spoken clips (flite, festival,
# espeak-ng and sox), the alert chime, the portraits and the icon, then checks every file; and the
# desktop's icons in dist/icons/ from the same design as the icon. Running it again gives the same
# bytes.
# Usage: tools/make_resources.sh [--build-tree DIR] [--speech DIR] [CONTACT_SHEET.png]
# The lines come from the catalogue_dump target, built in DIR (configured there if it is not yet)
# or in a throwaway build tree. With --speech, each clip's speech as synthesised goes to
# DIR/<resource>.wav and the recogniser's word error rates are reported (needs pocketsphinx).
set -euo pipefail
tools="$(cd "$(dirname "$0")" && pwd)"
repo="$(dirname "$tools")"
res="$repo/resources"
icons="$repo/dist/icons"
py=/usr/bin/python3  # Debian's, which has PIL
tree=
speech=
while [ $# -gt 0 ]; do
  case "$1" in
    --build-tree) tree="$(realpath -m "$2")"; shift 2 ;;
    --speech) speech="$(realpath -m "$2")"; shift 2 ;;
    *) break ;;
  esac
done

voices=(flite festival festvox-kallpc16k festvox-kdlpc16k festvox-us-slt-hts espeak-ng sox)
for tool in flite text2wave espeak-ng sox cmake ninja g++; do
  command -v "$tool" >/dev/null ||
    { echo "needs $tool (apt-get install ${voices[*]} cmake ninja-build g++)" >&2; exit 1; }
done
for voice in kal_diphone ked_diphone cmu_us_slt_arctic_hts; do
  [ -n "$(find /usr/share/festival/voices -maxdepth 2 -name "$voice")" ] ||
    { echo "needs festival's $voice (apt-get install ${voices[*]})" >&2; exit 1; }
done
if [ -n "$speech" ]; then
  if ! command -v pocketsphinx_continuous >/dev/null ||
    [ ! -d /usr/share/pocketsphinx/model/en-us ]; then
    echo "--speech needs pocketsphinx (apt-get install pocketsphinx pocketsphinx-en-us)" >&2
    exit 1
  fi
fi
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
"$py" "$tools/make_waves.py" "$res" ${speech:+--speech "$speech"} < "$tmp/catalogue.tsv"
"$py" "$tools/make_pictures.py" "$res" --icons "$icons" ${1:+"$1"}
"$py" "$tools/verify_resources.py" "$res" "$tmp/catalogue.tsv"
if [ -n "$speech" ]; then
  "$py" "$tools/word_errors.py" "$speech" "$tmp/catalogue.tsv"
fi
