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

# The unit tests of the shared code. Left to the POSIX build, each for one reason:
#   codeset, module, resource_image, path_helpers: they test the POSIX layer itself;
#   file_checks: FIFOs, links and /dev are POSIX's (win32/file_checks covers Windows);
#   interrupt_cleanup: signals are POSIX's (win32/interrupt_cleanup calls the console
#     control routine);
#   file, message, string_table, version_info: their fixtures are programs carrying
#     the POSIX layer's appended resource image (win32/ tests the real resources);
#   container_writer, output_stage: their faults come from /dev/full, RLIMIT_FSIZE and
#     errno values (win32/ fails the output stage through a failing file layer).
set(UNIT_TEST_NAMES
  catalog_line command_line compressor_faults error format paths property_map property_source run_flow string_bundle
  text_stream)
set(UNIT_TEST_SOURCES)
foreach(name ${UNIT_TEST_NAMES})
  list(APPEND UNIT_TEST_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/unit/${name}_test.cpp)
endforeach()
file(GLOB WIN32_UNIT_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/unit/win32/*_test.cpp)
add_executable(genzov_unit_tests ${UNIT_TEST_SOURCES} ${WIN32_UNIT_TEST_SOURCES}
               ${CMAKE_CURRENT_SOURCE_DIR}/unit/TestSupport.cpp ${CMAKE_CURRENT_SOURCE_DIR}/unit/win32/PlatformSupport.cpp)
target_include_directories(genzov_unit_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/unit)
target_link_libraries(genzov_unit_tests PRIVATE genzov_generator genzov_resources gtest_main genzov_warnings)
# zlib, the file layer's TFile::Write and TKernelHandle::Close are wrapped so that
# the fault tests can make them fail; unarmed, the wrappers pass every call on.
target_link_options(genzov_unit_tests PRIVATE -Wl,--wrap=deflateInit_ -Wl,--wrap=deflate
                    -Wl,--wrap=_ZN5TFile5WriteEPKvmPmPv -Wl,--wrap=_ZN13TKernelHandle5CloseEv)
# One run of the whole program: every Wine start costs a fraction of a second.
add_test(NAME unit COMMAND genzov_unit_tests)
set_tests_properties(unit PROPERTIES FIXTURES_REQUIRED wine ENVIRONMENT "${WINE_ENVIRONMENT};${WINE_LOCALE}"
                     TIMEOUT 600)

# The POSIX program of the same tree, when given, for the comparison of containers.
set(GENZOV_POSIX_PROGRAM "" CACHE FILEPATH "The POSIX genzov built from the same tree")

file(GLOB E2E_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/e2e/test_*.py)
foreach(test_file ${E2E_TESTS})
  get_filename_component(test_name ${test_file} NAME_WE)
  add_test(NAME e2e.${test_name}
           COMMAND ${Python3_EXECUTABLE} -m unittest -v ${test_name}
           WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/e2e)
  set_tests_properties(e2e.${test_name} PROPERTIES
    FIXTURES_REQUIRED wine
    ENVIRONMENT "GENZOV=$<TARGET_FILE:genzov>;ZOVDUMP=$<TARGET_FILE:zovdump>;ZOVLINT=$<TARGET_FILE:zovlint>;GENZOV_WINE=${GENZOV_WINE};GENZOV_POSIX=${GENZOV_POSIX_PROGRAM};GENZOV_SOURCE_DIR=${PROJECT_SOURCE_DIR};${WINE_ENVIRONMENT};${WINE_LOCALE}"
    TIMEOUT 900)
endforeach()
