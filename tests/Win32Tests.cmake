# The tests of the Windows build, run under Wine: the unit tests of the shared code
# (cross-built, with GoogleTest built from its Debian sources) and the end-to-end
# tests against genzov.exe. Wine takes its ANSI code page from the locale's name:
# ja_JP.UTF-8 gives code page 932, which the Japanese texts need.
set(GENZOV_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources to cross-build")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${GENZOV_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

find_program(WINESERVER wineserver REQUIRED)
set(WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(WINE_ENVIRONMENT "WINEPREFIX=${WINE_PREFIX};WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=")
set(WINE_LOCALE "LC_ALL=ja_JP.UTF-8")

# The first Wine process after the server starts spawns helpers that keep its
# standard output open: the server and the prefix are made ready before any test.
add_test(NAME wine.start
         COMMAND sh -c "mkdir -p '${WINE_PREFIX}' && '${WINESERVER}' -p >/dev/null 2>&1 </dev/null; '${GENZOV_WINE}' wineboot >/dev/null 2>&1 </dev/null")
add_test(NAME wine.stop COMMAND ${WINESERVER} -k)
set_tests_properties(wine.start PROPERTIES FIXTURES_SETUP wine ENVIRONMENT "${WINE_ENVIRONMENT}" TIMEOUT 300)
set_tests_properties(wine.stop PROPERTIES FIXTURES_CLEANUP wine ENVIRONMENT "${WINE_ENVIRONMENT}")

# The unit tests of the shared code: all of tests/unit but those left to the POSIX
# build, each for the reason beside it (a reason holds no ';': it would split the list).
set(UNIT_TESTS_LEFT_TO_POSIX
  codeset "tests the POSIX stand-ins themselves"
  module "tests the POSIX stand-ins themselves"
  resource_image "tests the POSIX stand-ins themselves"
  path_helpers "tests the POSIX stand-ins themselves"
  file_checks "FIFOs, links and /dev are POSIX's (win32/file_checks covers Windows)"
  interrupt_cleanup "signals are POSIX's (win32/interrupt_cleanup calls the console control routine)"
  file "its fixtures are programs carrying the POSIX appended resource image (win32/ tests the real resources)"
  message "its fixtures are programs carrying the POSIX appended resource image (win32/ tests the real resources)"
  string_table "its fixtures are programs carrying the POSIX appended resource image (win32/ tests the real resources)"
  version_info "its fixtures are programs carrying the POSIX appended resource image (win32/ tests the real resources)"
  container_writer "its faults come from /dev/full, RLIMIT_FSIZE and errno values (win32/ fails the output stage through the file layer's fault hook)"
  output_stage "its faults come from /dev/full, RLIMIT_FSIZE and errno values (win32/ fails the output stage through the file layer's fault hook)"
  container_reader "the reader is platform-neutral: on Windows the end-to-end zovdump suites read containers through it"
  zovdump_text "zovdump's text is platform-neutral: on Windows the end-to-end zovdump suites check it")
set(index 0)
list(LENGTH UNIT_TESTS_LEFT_TO_POSIX count)
while(index LESS count)
  list(GET UNIT_TESTS_LEFT_TO_POSIX ${index} name)
  if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/unit/${name}_test.cpp)
    message(FATAL_ERROR "UNIT_TESTS_LEFT_TO_POSIX: no unit test '${name}'")
  endif()
  list(REMOVE_ITEM UNIT_TEST_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/unit/${name}_test.cpp)
  math(EXPR index "${index} + 2")
endwhile()
file(GLOB WIN32_UNIT_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/unit/win32/*_test.cpp)
add_executable(genzov_unit_tests ${UNIT_TEST_SOURCES} ${WIN32_UNIT_TEST_SOURCES}
               ${CMAKE_CURRENT_SOURCE_DIR}/unit/TestSupport.cpp ${CMAKE_CURRENT_SOURCE_DIR}/unit/win32/PlatformSupport.cpp)
target_link_libraries(genzov_unit_tests PRIVATE genzov_generator genzov_resources gtest_main genzov_warnings)
# zlib is wrapped so that the compressor fault tests can make it fail; unarmed, the
# wrappers pass every call on. The file layer is failed through its fault hook.
target_link_options(genzov_unit_tests PRIVATE -Wl,--wrap=deflateInit2_ -Wl,--wrap=deflate)
# One run of the whole program: every Wine start costs a fraction of a second.
add_test(NAME unit COMMAND genzov_unit_tests)
set_tests_properties(unit PROPERTIES FIXTURES_REQUIRED wine ENVIRONMENT "${WINE_ENVIRONMENT};${WINE_LOCALE}"
                     TIMEOUT 600)

# The POSIX program of the same tree, when given, for the comparison of containers.
set(GENZOV_POSIX_PROGRAM "" CACHE FILEPATH "The POSIX genzov built from the same tree")

genzov_add_e2e_tests(
  ENVIRONMENT "GENZOV_WINE=${GENZOV_WINE};GENZOV_POSIX=${GENZOV_POSIX_PROGRAM};${WINE_ENVIRONMENT};${WINE_LOCALE}"
  PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 900)
