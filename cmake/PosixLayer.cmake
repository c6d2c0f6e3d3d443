# The POSIX build: toolkit/platform/posix implements the project's own platform
# interfaces, and the thin layer in toolkit/platform/win32-on-posix stands in for the
# Windows services the toolkit calls directly; the default resources are compiled
# into the program's read-only data.
find_path(LIBMD_INCLUDE_DIR md5.h REQUIRED)
if(GENZOV_STATIC_RUNTIME)
  find_library(LIBMD_LIBRARY NAMES libmd.a md REQUIRED)
else()
  find_library(LIBMD_LIBRARY md REQUIRED)
endif()

set(POSIX_LAYER_DIR ${PROJECT_SOURCE_DIR}/toolkit/platform/posix)
set(STAND_IN_DIR ${PROJECT_SOURCE_DIR}/toolkit/platform/win32-on-posix)

# Pieces shared by the resource compiler and the program.
add_library(genzov_resource_format STATIC
  ${STAND_IN_DIR}/Codeset.cpp
  ${STAND_IN_DIR}/DescriptorIo.cpp
  ${STAND_IN_DIR}/NativePath.cpp
  ${STAND_IN_DIR}/ResourceImage.cpp
  ${STAND_IN_DIR}/RunningProgram.cpp
  ${STAND_IN_DIR}/VersionResource.cpp)
target_link_libraries(genzov_resource_format PUBLIC genzov_catalog_format ZLIB::ZLIB PRIVATE genzov_warnings)

add_executable(rescomp tools/rescomp/main.cpp)
target_link_libraries(rescomp PRIVATE genzov_resource_format genzov_warnings)

# The default resources, compiled from resources/ into the program's read-only data.
set(RESOURCE_SOURCES ${PROJECT_SOURCE_DIR}/resources/strings.ja.txt ${PROJECT_SOURCE_DIR}/resources/version.txt)
set(BUILTIN_RESOURCES ${PROJECT_BINARY_DIR}/generated/BuiltinResources.cpp)
add_custom_command(
  OUTPUT ${BUILTIN_RESOURCES}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/generated
  # The sources are UTF-8, whatever the locale of the build.
  COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C $<TARGET_FILE:rescomp> ${RESOURCE_SOURCES} ${BUILTIN_RESOURCES}
  DEPENDS rescomp ${RESOURCE_SOURCES}
  COMMENT "Compiling the default resources")
add_library(genzov_resources INTERFACE)

set(GENZOV_PLATFORM_SOURCES
  ${POSIX_LAYER_DIR}/BinaryStream.cpp
  ${POSIX_LAYER_DIR}/FileChecks.cpp
  ${POSIX_LAYER_DIR}/InterruptCleanup.cpp
  ${POSIX_LAYER_DIR}/LargeMemory.cpp
  ${POSIX_LAYER_DIR}/Md5.cpp
  ${POSIX_LAYER_DIR}/PathNames.cpp
  ${POSIX_LAYER_DIR}/StringTableUpdate.cpp
  ${POSIX_LAYER_DIR}/TextBlockReader.cpp
  ${POSIX_LAYER_DIR}/TextParts.cpp
  ${POSIX_LAYER_DIR}/TextStream.cpp
  ${STAND_IN_DIR}/BuiltinImage.cpp
  ${STAND_IN_DIR}/Files.cpp
  ${STAND_IN_DIR}/LastError.cpp
  ${STAND_IN_DIR}/Module.cpp
  ${STAND_IN_DIR}/ResourceUpdate.cpp
  ${STAND_IN_DIR}/ShellPaths.cpp
  ${STAND_IN_DIR}/TextConversion.cpp
  ${STAND_IN_DIR}/VersionInfo.cpp
  ${BUILTIN_RESOURCES})
set_source_files_properties(${POSIX_LAYER_DIR}/Md5.cpp PROPERTIES INCLUDE_DIRECTORIES ${LIBMD_INCLUDE_DIR})
set(GENZOV_PLATFORM_LIBRARIES genzov_resource_format ${LIBMD_LIBRARY})
