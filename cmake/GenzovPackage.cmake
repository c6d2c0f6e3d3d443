# Packages made with CPack from the install rules, in the build folder: a Debian
# package on Linux (`cpack -G DEB`), a zip on Windows (`cpack -G ZIP`).

set(CPACK_PACKAGE_NAME genzov)
set(CPACK_PACKAGE_VENDOR "the genzov developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "pack text properties into binary container files")
set(CPACK_PACKAGE_DESCRIPTION
    "genzov packs text properties into a binary container file (.zov). It reads
property sources (key = value lines with # comments) or standard input, lists
every property it read, checks that name, vendor and type are present, and
writes the container: a header, a chunk holding the records compressed with
zlib together with the MD5 digest of the compressed bytes, and an end chunk.")
if(TARGET zovdump)
  string(APPEND CPACK_PACKAGE_DESCRIPTION "
zovdump shows, checks and unpacks such containers.")
endif()
if(TARGET zovlint)
  string(APPEND CPACK_PACKAGE_DESCRIPTION "
zovlint reads property sources as genzov does and names every line where
genzov will drop, cut or change what the source says.")
endif()
string(APPEND CPACK_PACKAGE_DESCRIPTION "
Manual pages, bash completions, the English message catalog and a CMake
package for build scripts that make containers come with it.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
# The default string table and version live in the programs' read-only data,
# which stripping keeps.
set(CPACK_STRIP_FILES ON)
set(CPACK_VERBATIM_VARIABLES ON)
# One package, made of the components each kind of package wants.
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL programs license)
  set(CPACK_PACKAGE_FILE_NAME genzov-${PROJECT_VERSION}-win64)
  # Unpacks into one folder of that name.
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL programs debian)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${GENZOV_PACKAGE_MAINTAINER})
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Dependencies as dpkg-shlibdeps finds them in the programs.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # Purging removes the override file the user made beside the program.
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/postrm)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()

include(CPack)
