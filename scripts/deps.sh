# Installs the Debian packages named on the command line that are not installed yet.
# Sourced by run.sh and test.sh; idempotent, and quiet when nothing is missing.
install_missing() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}"
}

# To build the program.
BUILD_PACKAGES=(cmake g++ ninja-build pkg-config qt6-base-dev libxcb1-dev libpulse-dev
                fonts-dejavu-core fonts-urw-base35)
# To run every test: GoogleTest, a private session bus for the tray's D-Bus tests, the desktop
# of the end-to-end tests (X server, window manager with taskbar and tray, tools that drive it and
# look at it), the sound server, the fuzzer.
TEST_PACKAGES=(libgtest-dev dbus-daemon xvfb xauth icewm xdotool x11-utils x11-apps wmctrl
               imagemagick python3 python3-pil python3-numpy pulseaudio pulseaudio-utils sox
               clang-14 libclang-rt-14-dev clang-format)
