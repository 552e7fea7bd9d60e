#!/usr/bin/env bash
# Installs what is missing, builds the program (Release) and starts it. The build tree is its own
# (build-run/), with every option set here, so whatever ran before gives the same result.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
install_missing "${BUILD_PACKAGES[@]}"
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=Release -DBLATHERBY_QT=ON -DBLATHERBY_TESTS=OFF \
  -DBLATHERBY_WERROR=OFF -DBLATHERBY_FUZZ=OFF -DBLATHERBY_BENCH=OFF >/dev/null
cmake --build build-run --target blatherby
exec ./build-run/blatherby
