# The POSIX build: the project's own thin layer in toolkit/platform/posix stands in
# for the Windows services; the default resources are compiled into the program's
# read-only data.
find_path(LIBMD_INCLUDE_DIR md5.h REQUIRED)
if(GENZOV_STATIC_RUNTIME)
  find_library(LIBMD_LIBRARY NAMES libmd.a md REQUIRED)
else()
  find_library(LIBMD_LIBRARY md REQUIRED)
endif()

set(POSIX_LAYER_DIR ${PROJECT_SOURCE_DIR}/toolkit/platform/posix)

# Pieces shared by the resource compiler and the program.
add_library(genzov_resource_format STATIC
  toolkit/CatalogLine.cpp
  toolkit/platform/StringBundle.cpp
  ${POSIX_LAYER_DIR}/Codeset.cpp
  ${POSIX_LAYER_DIR}/DescriptorIo.cpp
  ${POSIX_LAYER_DIR}/Paths.cpp
  ${POSIX_LAYER_DIR}/ResourceImage.cpp
  ${POSIX_LAYER_DIR}/VersionResource.cpp)
target_include_directories(genzov_resource_format PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/toolkit)
target_link_libraries(genzov_resource_format PUBLIC ZLIB::ZLIB PRIVATE genzov_warnings)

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
  ${POSIX_LAYER_DIR}/BuiltinImage.cpp
  ${POSIX_LAYER_DIR}/FileChecks.cpp
  ${POSIX_LAYER_DIR}/Files.cpp
  ${POSIX_LAYER_DIR}/InterruptCleanup.cpp
  ${POSIX_LAYER_DIR}/LargeMemory.cpp
  ${POSIX_LAYER_DIR}/LastError.cpp
  ${POSIX_LAYER_DIR}/Md5.cpp
  ${POSIX_LAYER_DIR}/Module.cpp
  ${POSIX_LAYER_DIR}/ResourceUpdate.cpp
  ${POSIX_LAYER_DIR}/StringTableUpdate.cpp
  ${POSIX_LAYER_DIR}/TextBlockReader.cpp
  ${POSIX_LAYER_DIR}/TextConversion.cpp
  ${POSIX_LAYER_DIR}/TextStream.cpp
  ${POSIX_LAYER_DIR}/VersionInfo.cpp
  ${BUILTIN_RESOURCES})
set_source_files_properties(${POSIX_LAYER_DIR}/Md5.cpp PROPERTIES INCLUDE_DIRECTORIES ${LIBMD_INCLUDE_DIR})
set(GENZOV_PLATFORM_LIBRARIES genzov_resource_format ${LIBMD_LIBRARY})
