# Installs the Debian packages named on the command line that are not installed yet; a first
# argument --no-install-recommends is passed on to apt-get.
# Sourced by run.sh and test.sh; idempotent, and quiet when nothing is missing.
install_missing() {
  local missing=() p options=()
  if [ "${1:-}" = --no-install-recommends ]; then
    options+=("$1")
    shift
  fi
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  local before
  before=$(user_unit_links)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${options[@]}" "${missing[@]}"
  keep_login_sound_servers "$before"
}

# Every global user-unit enablement link, one a line.
user_unit_links() {
  find /etc/systemd/user -mindepth 2 -maxdepth 2 -path '*.wants/*' -type l 2>/dev/null | sort
}

# The tests run their sound servers privately. Installing a sound server enables its user units
# for every user, which would change what the next desktop login starts (two servers competing
# for the sound card): the links the install added for sound servers are taken away again, and
# whatever was there before is left as it was.
keep_login_sound_servers() {
  local before=$1 link
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  while read -r link; do
    [ -n "$link" ] || continue
    case "$(basename "$link")" in
      pulseaudio.* | pipewire.* | pipewire-pulse.* | wireplumber.* | pipewire-session-manager.*)
        echo "leaving the login's sound server alone: removing $link"
        "${sudo[@]}" rm -f "$link"
        ;;
    esac
  done < <(comm -13 <(printf '%s\n' "$before") <(user_unit_links))
}

# To build the program.
BUILD_PACKAGES=(cmake g++ ninja-build pkg-config qt6-base-dev libxcb1-dev libxcb-xinput-dev
                libpulse-dev libasound2-dev fonts-dejavu-core fonts-urw-base35)
# To run every test: GoogleTest, the desktop of the end-to-end tests (X server, window manager
# with taskbar and tray, GNOME's compositor with XWayland, session bus and the tests' own
# notification area on it, tools that drive it and look at it), the sound servers (PulseAudio;
# PipeWire with WirePlumber and its PulseAudio service), the fuzzer, and what checks the install
# and the package (the desktop entry's and AppStream's validators, man, readelf, dpkg-shlibdeps
# for the package's dependencies, lintian).
TEST_PACKAGES=(libgtest-dev xvfb xauth icewm mutter xwayland xdotool x11-utils x11-apps wmctrl
               imagemagick dbus-daemon dbus-bin python3-dbus-next x11-xserver-utils
               python3 python3-pil python3-numpy python3-xlib pulseaudio pulseaudio-utils sox
               pipewire pipewire-pulse wireplumber alsa-utils
               clang-14 libclang-rt-14-dev clang-format black flake8
               desktop-file-utils appstream man-db binutils dpkg-dev lintian)
# To build the Windows executable and run its tests under Wine: the cross compiler (POSIX
# threads), Wine with its own fonts (Tahoma, MS Sans Serif), and GoogleTest's sources, which the
# cross build compiles for itself.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix wine64 fonts-wine googletest)
# The release (scripts/release.sh): dpkg-shlibdeps for the package, and the Windows compiler.
RELEASE_PACKAGES=(dpkg-dev g++-mingw-w64-x86-64-posix)
# The desktops people run, for the end-to-end tests on hosts written by others: KDE Plasma (kwin
# and plasmashell's panel), XFCE's panel with its window manager, and trayer. Installed without
# their recommendations, which would bring whole desktop sessions.
DESKTOP_PACKAGES=(kwin-x11 plasma-desktop xfce4-panel xfwm4 trayer)
