# Tests of the Windows build run under Wine, in a prefix of their own inside the
# build tree. A CTest fixture creates the prefix on demand before the first
# Wine test and stops that prefix's wineserver after the last one.
find_program(WINE_PROGRAM NAMES wine REQUIRED)
# Test drivers are Python scripts run by Debian's interpreter.
find_program(SYSTEM_PYTHON3 NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)

set(WINE_TEST_PREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(WINE_PREFIX_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/wine-prefix.sh)
set(WINE_TEST_ENVIRONMENT
  "WINEPREFIX=${WINE_TEST_PREFIX}"
  "WINEDEBUG=-all"
  "WINEDLLOVERRIDES=mscoree,mshtml="
  "WINE=${WINE_PROGRAM}")

add_test(NAME wine.prefix.start COMMAND sh ${WINE_PREFIX_SCRIPT} start ${WINE_TEST_PREFIX})
add_test(NAME wine.prefix.stop COMMAND sh ${WINE_PREFIX_SCRIPT} stop ${WINE_TEST_PREFIX})
set_tests_properties(wine.prefix.start PROPERTIES FIXTURES_SETUP wine_prefix)
set_tests_properties(wine.prefix.stop PROPERTIES FIXTURES_CLEANUP wine_prefix)

# add_wine_test(NAME name COMMAND command args...)
# Runs a host command (usually a script that calls "$WINE") against the test
# prefix. Wine tests run one at a time: they share the prefix's registry.
function(add_wine_test)
  cmake_parse_arguments(ARG "" "NAME" "COMMAND" ${ARGN})
  add_test(NAME ${ARG_NAME} COMMAND ${ARG_COMMAND})
  set_tests_properties(${ARG_NAME} PROPERTIES
    FIXTURES_REQUIRED wine_prefix
    RUN_SERIAL TRUE
    ENVIRONMENT "${WINE_TEST_ENVIRONMENT}")
endfunction()
