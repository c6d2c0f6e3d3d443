# The Windows build: toolkit/platform/win32 on the real Win32 API and C runtime;
# the default resources are real PE resources, compiled by the resource compiler
# from a script generated out of resources/.
enable_language(RC)
set(CMAKE_RC_FLAGS "${CMAKE_RC_FLAGS} -c 65001")

set(WIN32_LAYER_DIR ${PROJECT_SOURCE_DIR}/toolkit/platform/win32)

set(RESOURCE_SOURCES ${PROJECT_SOURCE_DIR}/resources/strings.ja.txt ${PROJECT_SOURCE_DIR}/resources/version.txt)
set(RESOURCE_SCRIPT ${PROJECT_BINARY_DIR}/generated/genzov.rc)
add_custom_command(
  OUTPUT ${RESOURCE_SCRIPT}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/generated
  COMMAND ${CMAKE_COMMAND} -DSTRINGS=${PROJECT_SOURCE_DIR}/resources/strings.ja.txt
          -DVERSION=${PROJECT_SOURCE_DIR}/resources/version.txt -DOUTPUT=${RESOURCE_SCRIPT}
          -P ${PROJECT_SOURCE_DIR}/cmake/ResourceScript.cmake
  DEPENDS ${RESOURCE_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/ResourceScript.cmake
  COMMENT "Writing the resource script"
  VERBATIM)
# An object library, so that every program linking it carries the resources.
add_library(genzov_resources OBJECT ${RESOURCE_SCRIPT})

set(GENZOV_PLATFORM_SOURCES
  ${WIN32_LAYER_DIR}/BinaryStream.cpp
  ${WIN32_LAYER_DIR}/FileChecks.cpp
  ${WIN32_LAYER_DIR}/InterruptCleanup.cpp
  ${WIN32_LAYER_DIR}/Md5.cpp
  ${WIN32_LAYER_DIR}/PathNames.cpp
  ${WIN32_LAYER_DIR}/StringTableUpdate.cpp
  ${WIN32_LAYER_DIR}/TextBlockReader.cpp
  ${WIN32_LAYER_DIR}/TextParts.cpp
  ${WIN32_LAYER_DIR}/TextStream.cpp
  # The heap serves for large blocks.
  ${PROJECT_SOURCE_DIR}/toolkit/platform/portable/LargeMemory.cpp)
set(GENZOV_PLATFORM_LIBRARIES bcrypt version shlwapi)
