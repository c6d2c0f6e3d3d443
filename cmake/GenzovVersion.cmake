# The version is kept in one place: the file version of the program's version
# resource (resources/version.txt), which the banner shows. The project, the
# manual pages, the packages and the CMake package take it from here.
#
# Sets GENZOV_VERSION to "major.minor.patch" (".build" appended when not 0) and
# GENZOV_VERSION_FILE to the file it came from. Included before project().

set(GENZOV_VERSION_FILE "${CMAKE_CURRENT_LIST_DIR}/../resources/version.txt")
cmake_path(NORMAL_PATH GENZOV_VERSION_FILE)
file(STRINGS "${GENZOV_VERSION_FILE}" _genzov_file_version REGEX "^FileVersion\t")
if(NOT _genzov_file_version MATCHES "^FileVersion\t([0-9]+)\\.([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
  message(FATAL_ERROR "${GENZOV_VERSION_FILE}: no line \"FileVersion<TAB>a.b.c.d\"")
endif()
set(GENZOV_VERSION "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${CMAKE_MATCH_3}")
if(NOT CMAKE_MATCH_4 EQUAL 0)
  string(APPEND GENZOV_VERSION ".${CMAKE_MATCH_4}")
endif()
unset(_genzov_file_version)

# The date of this version, for the manual pages and the package's changelog.
set(GENZOV_RELEASE_DATE "2026-12-12")
set(GENZOV_RELEASE_DATE_RFC2822 "Sat, 12 Dec 2026 12:00:00 +0000")
