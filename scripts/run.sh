#!/usr/bin/env bash
# Installs what is missing, builds the program (Release) and starts it. The build tree is its own
# (build-run/), with every option set here, so whatever ran before gives the same result. The
# whole tree is built, the manual page and the desktop's files too, so that the README's install
# and package commands work from it.
#   --build-only [DIR]  builds (into DIR, default build-run) and starts nothing
set -euo pipefail
cd "$(dirname "$0")/.."
tree=build-run start=1
if [ "${1:-}" = --build-only ]; then
  start=0
  tree=${2:-build-run}
fi
. scripts/deps.sh
install_missing "${BUILD_PACKAGES[@]}"
cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBLATHERBY_QT=ON -DBLATHERBY_TESTS=OFF \
  -DBLATHERBY_WERROR=OFF -DBLATHERBY_FUZZ=OFF -DBLATHERBY_BENCH=OFF >/dev/null
cmake --build "$tree"
[ "$start" -eq 1 ] || exit 0
exec "./$tree/blatherby"
