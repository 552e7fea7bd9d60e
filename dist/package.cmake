# The Debian package, made by `cmake --build build --target package`: what dist/CMakeLists.txt
# installs under /usr, the executable in /usr/games, the licence in the copyright file, with the
# changelog, stripped, and depending on the libraries the executable links (found by
# dpkg-shlibdeps) and on the fonts its texts are drawn in.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME blatherby)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The Blatherby Crew")
set(CPACK_PACKAGE_CONTACT "The Blatherby Crew <crew@blatherby.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small desktop sound toy with a cast of eleven")
set(CPACK_PACKAGE_DESCRIPTION "\
One tiny window stays on top of the others and shows the picture of one of
eleven cast members, who say their lines: 45 clips and a closing one, built
into the program. The lines play from the window's menu, on a double-click on
the picture, and on a timer. The program lives in the notification area, whose
icon carries the same menu.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# One package of the components dist/CMakeLists.txt names for it.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL program deb)
set(CPACK_DEBIAN_PACKAGE_NAME blatherby)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${BLATHERBY_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The sound libraries are opened when a clip needs them, so dpkg-shlibdeps does not see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libpulse0, libasound2, fonts-dejavu-core, fonts-urw-base35")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
