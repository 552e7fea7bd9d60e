#!/usr/bin/env bash
# Regenerates everything under resources/ from scratch: the spoken clips (RHVoice, flite and sox),
# the alert chime, the portraits and the icon, then checks every file; and the desktop's icons in
# dist/icons/ from the same design as the icon. Running it again gives the same bytes. Installs
# from Debian whatever of its packages is missing.
# Usage: tools/make_resources.sh [--build-tree DIR] [--speech DIR] [CONTACT_SHEET.png]
# The lines come from the catalogue_dump target, built in DIR (configured there if it is not yet)
# or in a throwaway build tree. With --speech, each clip's speech as synthesised goes to
# DIR/<resource>.wav, and the recogniser's word error rates and each cast member's median pitch
# are reported.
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

# What the generators need, from Debian. RHVoice is in its non-free section, which the machine's
# own sources may leave out: apt reaches it through a list and state of our own, so nothing under
# /etc/apt changes.
needs=(rhvoice rhvoice-english flite sox cmake ninja-build g++ python3-pil fonts-dejavu-core)
[ -z "$speech" ] || needs+=(pocketsphinx pocketsphinx-en-us python3-numpy)
missing=()
for p in "${needs[@]}"; do
  [ "$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null)" = installed ] || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=
  [ "$(id -u)" = 0 ] || sudo=sudo
  apt_dir="${XDG_CACHE_HOME:-$HOME/.cache}/blatherby/apt"
  # shellcheck source=/dev/null
  codename="$(. /etc/os-release && echo "$VERSION_CODENAME")"
  mkdir -p "$apt_dir/parts" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  # The Debian archives the machine already uses (its release, updates and security), with every
  # free and non-free component.
  # shellcheck disable=SC2016  # apt's own field names
  apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 'Created-By: Packages' | sort -u |
    while read -r uri suite; do
      case "$uri $suite" in
        *debian*" $codename" | *debian*" $codename"-*)
          echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $uri $suite" \
            "main contrib non-free" ;;
      esac
    done > "$apt_dir/sources.list"
  [ -s "$apt_dir/sources.list" ] ||
    { echo "found no Debian $codename archive in apt's sources" >&2; exit 1; }
  apt=(apt-get -q -o "Dir::Etc::SourceList=$apt_dir/sources.list"
    -o "Dir::Etc::SourceParts=$apt_dir/parts" -o "Dir::State::Lists=$apt_dir/lists"
    -o "Dir::Cache=$apt_dir/cache")
  echo "installing ${missing[*]}" >&2
  $sudo "${apt[@]}" update >&2
  $sudo env DEBIAN_FRONTEND=noninteractive "${apt[@]}" install -y --no-install-recommends \
    "${missing[@]}" >&2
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
  "$py" "$tools/pitches.py" "$speech" "$tmp/catalogue.tsv"
fi
