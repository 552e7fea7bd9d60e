# How the cross build's tests run under Wine: one prefix serves the whole run (tests/wine makes
# it afresh, about 13 s, and takes it away at the end), and the tests take turns in it, since a
# prefix has one wineserver and one desktop process, the one that holds the tray icons.
set(BLATHERBY_WINE_PREFIX "${CMAKE_BINARY_DIR}/wine-prefix")
set(wine_env
  "WINEPREFIX=${BLATHERBY_WINE_PREFIX}"
  "WINEDEBUG=-all"
  # No Mono or Gecko: nothing of them is needed, and asking for them opens a dialog.
  "WINEDLLOVERRIDES=mscoree,mshtml="
  "PYTHONDONTWRITEBYTECODE=1"
  "PYTHONPATH=${PROJECT_SOURCE_DIR}/tests")
set_property(GLOBAL PROPERTY blatherby_wine_env "${wine_env}")

# Runs the test in the run's prefix, in its turn, and with no display of the developer's.
function(blatherby_under_wine test label timeout)
  get_property(wine_env GLOBAL PROPERTY blatherby_wine_env)
  set_tests_properties(${test} PROPERTIES
    LABELS "${label}"
    TIMEOUT ${timeout}
    FIXTURES_REQUIRED wine_prefix
    RESOURCE_LOCK wine_prefix
    ENVIRONMENT "${wine_env}"
    ENVIRONMENT_MODIFICATION "DISPLAY=unset:;WAYLAND_DISPLAY=unset:")
endfunction()
