# What `cmake --install` puts where. On POSIX systems the GNU layout: programs in
# bin/, manual pages, bash completions, the English catalog in share/genzov/, the
# README and the license in share/doc/genzov/, and a CMake package in
# lib/cmake/genzov/. On Windows everything sits in one folder, the override file's
# place beside the program included, and the same CMake package in lib/cmake/genzov/.
#
# Components: "programs" holds what every install needs, "license" the LICENSE
# file (the Debian package carries it as its copyright file instead) and
# "debian" the files only the Debian package wants (never installed otherwise).

include(CMakePackageConfigHelpers)

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(WIN32)
  set(GENZOV_INSTALL_BINDIR .)
  set(GENZOV_INSTALL_CATALOGDIR .)
  set(GENZOV_INSTALL_DOCDIR .)
else()
  set(GENZOV_INSTALL_BINDIR ${CMAKE_INSTALL_BINDIR})
  set(GENZOV_INSTALL_CATALOGDIR ${CMAKE_INSTALL_DATADIR}/genzov)
  set(GENZOV_INSTALL_DOCDIR ${CMAKE_INSTALL_DOCDIR})
endif()

# The programs built here; each is installed, exported as genzov::NAME and given
# its bash completion.
set(GENZOV_PROGRAMS genzov)
foreach(program zovdump zovlint)
  if(TARGET ${program})
    list(APPEND GENZOV_PROGRAMS ${program})
  endif()
endforeach()
install(TARGETS ${GENZOV_PROGRAMS} EXPORT genzovTargets
        RUNTIME DESTINATION ${GENZOV_INSTALL_BINDIR} COMPONENT programs)
install(FILES resources/strings.en.txt DESTINATION ${GENZOV_INSTALL_CATALOGDIR} COMPONENT programs)
install(FILES README.md DESTINATION ${GENZOV_INSTALL_DOCDIR} COMPONENT programs)
install(FILES LICENSE DESTINATION ${GENZOV_INSTALL_DOCDIR} COMPONENT license)

# The CMake package: imported programs and genzov_add_container(), relocatable:
# it finds the programs from its own place. The Windows folder keeps the same
# lib/cmake/genzov, which CMake searches below a prefix on every platform.
if(WIN32)
  set(GENZOV_CMAKE_DIR lib/cmake/genzov)
else()
  set(GENZOV_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/genzov)
endif()
set(GENZOV_PACKAGE_SYSTEM ${CMAKE_SYSTEM_NAME})
install(EXPORT genzovTargets NAMESPACE genzov:: DESTINATION ${GENZOV_CMAKE_DIR} COMPONENT programs)
configure_package_config_file(cmake/genzovConfig.cmake.in ${PROJECT_BINARY_DIR}/genzovConfig.cmake
                              INSTALL_DESTINATION ${GENZOV_CMAKE_DIR} NO_SET_AND_CHECK_MACRO
                              NO_CHECK_REQUIRED_COMPONENTS_MACRO)
# Programs serve a build of any word size, so the version file does not compare them.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/genzovConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES ${PROJECT_BINARY_DIR}/genzovConfig.cmake ${PROJECT_BINARY_DIR}/genzovConfigVersion.cmake
        DESTINATION ${GENZOV_CMAKE_DIR} COMPONENT programs)

if(NOT WIN32)
  # One completion file serves every program; bash-completion loads it by the
  # program's name.
  foreach(program ${GENZOV_PROGRAMS})
    install(FILES completion/genzov.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
            RENAME ${program} COMPONENT programs)
  endforeach()

  # The Debian package's copyright file is the license; its changelog names the version.
  set(GENZOV_PACKAGE_MAINTAINER "genzov developers <genzov@example.org>"
      CACHE STRING "Maintainer of the Debian package, as \"Name <address>\"")
  file(READ LICENSE GENZOV_LICENSE_TEXT)
  string(STRIP "${GENZOV_LICENSE_TEXT}" GENZOV_LICENSE_TEXT)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS LICENSE)
  configure_file(cmake/debian/copyright.in ${PROJECT_BINARY_DIR}/debian/copyright @ONLY)
  configure_file(cmake/debian/changelog.in ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
  find_program(GZIP_PROGRAM gzip REQUIRED)
  add_custom_command(
    OUTPUT ${PROJECT_BINARY_DIR}/debian/changelog.gz
    COMMAND ${GZIP_PROGRAM} -9nkf ${PROJECT_BINARY_DIR}/debian/changelog
    DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog
    COMMENT "Compressing the package's changelog"
    VERBATIM)
  add_custom_target(debian_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog.gz)
  install(FILES ${PROJECT_BINARY_DIR}/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.gz
          DESTINATION ${GENZOV_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)
endif()
