#!/usr/bin/env bash
# Makes the release of the commit checked out, in dist-out/ (or the directory given): the Debian
# package, the Windows executable zipped with the README and the licence, the source tarball, and
# SHA256SUMS. Everything is built from `git archive` of the commit in a fresh temporary tree, so
# the same commit gives the same bytes whatever the tree it runs from, its build directories, the
# time, the user, the locale and the umask.
#   scripts/release.sh [OUT]
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-dist-out}")
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "release.sh: the tree has uncommitted changes; a release is made from a commit" >&2
  exit 1
fi
. scripts/deps.sh
install_missing "${BUILD_PACKAGES[@]}" "${RELEASE_PACKAGES[@]}"

# What a build may take from its surroundings, fixed: the commit's time for every timestamp.
export SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export LC_ALL=C.UTF-8 TZ=UTC
umask 022
version=$(sed -n 's/^project(blatherby VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
name=blatherby-$version
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git archive --format=tar --prefix="$name/" HEAD >"$work/$name.tar"
tar -C "$work" -xf "$work/$name.tar"
src=$work/$name

# Paths of the temporary tree are kept out of what is compiled; binutils and CPack date the PE
# header and the package's members by SOURCE_DATE_EPOCH.
map=-ffile-prefix-map=$work/=
options=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DBLATHERBY_TESTS=OFF -DBLATHERBY_WERROR=OFF
  -DBLATHERBY_FUZZ=OFF -DBLATHERBY_BENCH=OFF "-DCMAKE_C_FLAGS=$map" "-DCMAKE_CXX_FLAGS=$map"
  "-DCMAKE_ASM_FLAGS=$map")
cmake -S "$src" -B "$work/linux" "${options[@]}" -DBLATHERBY_QT=ON >/dev/null
cmake --build "$work/linux" --target package >/dev/null
cmake -S "$src" -B "$work/windows" "${options[@]}" -DBLATHERBY_QT=OFF \
  --toolchain "$src/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$work/windows" --target blatherby >/dev/null

rm -rf "$out"
mkdir -p "$out"
cp "$work/linux/blatherby_${version}_amd64.deb" "$out/"
/usr/bin/python3 scripts/zip_release.py "$out/$name-windows-x86_64.zip" "$name" \
  "$work/windows/blatherby.exe" "$src/README.md" "$src/LICENSE"
gzip -9n <"$work/$name.tar" >"$out/$name.tar.gz"
(cd "$out" && sha256sum -- *.deb *.zip *.tar.gz >SHA256SUMS)
cat "$out/SHA256SUMS"
