#!/usr/bin/env bash
# Installs what is missing, builds (Release, warnings as errors) and runs every test: unit tests,
# sound-server and end-to-end tests on a private desktop, then the unit tests again under ASan and
# UBSan, then the Windows executable and its tests under Wine. Every option is set here (for
# Windows in the preset), so an earlier configure of the same tree changes nothing, and a stage
# that finds no tests fails.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
install_missing "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}"
install_missing --no-install-recommends "${DESKTOP_PACKAGES[@]}"
jobs=$(nproc)

# The code is formatted with the repository's .clang-format.
find src tests fuzz bench -name '*.cpp' -o -name '*.h' | sort | xargs clang-format --dry-run -Werror
# The Python is formatted with black and linted with flake8 (pyproject.toml, .flake8).
find tools tests bench -name '*.py' | sort | xargs black --check --quiet
find tools tests bench -name '*.py' | sort | xargs flake8

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DBLATHERBY_QT=ON -DBLATHERBY_TESTS=ON \
  -DBLATHERBY_WERROR=ON -DBLATHERBY_FUZZ=OFF -DBLATHERBY_BENCH=OFF >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure --no-tests=error -j "$jobs"

# The sanitizer build is of the whole program: the unit tests, then the end-to-end scenarios of
# the start-up, the window and tray menus, the D-Bus tray, the window commands and the endings,
# which fail on any report of the sanitizers (the rig passes their options on).
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBLATHERBY_QT=ON -DBLATHERBY_TESTS=ON \
  -DBLATHERBY_WERROR=ON -DBLATHERBY_FUZZ=OFF -DBLATHERBY_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build build-asan -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp"
ctest --test-dir build-asan --output-on-failure --no-tests=error -j "$jobs" -L unit
ctest --test-dir build-asan --output-on-failure --no-tests=error -j "$jobs" \
  -R '^e2e_(startup|menu_tray|dbus_tray|window_commands|quit)$'
unset ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS

# The Windows executable, cross-built with mingw-w64 by the README's command (the preset in
# CMakePresets.json, into build-win/), and its tests under Wine on the same kind of private
# desktop: the unit tests, the executable's checks and the end-to-end scenarios.
windows_start=$SECONDS
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"
ctest --preset windows -j "$jobs"
echo "The Windows build and its tests took $((SECONDS - windows_start)) s."
