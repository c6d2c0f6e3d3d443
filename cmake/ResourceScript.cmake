# Writes the Windows resource script of the program from the readable sources in
# resources/, the same files the POSIX build compiles into its resource image:
#
#   cmake -DSTRINGS=strings.ja.txt -DVERSION=version.txt -DOUTPUT=genzov.rc -P ResourceScript.cmake
#
# The script is UTF-8 and says so (#pragma code_page(65001)); the resource compiler
# stores its texts as UTF-16.
cmake_minimum_required(VERSION 3.25)

foreach(variable STRINGS VERSION OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "ResourceScript.cmake: ${variable} is not set")
  endif()
endforeach()

# The lines of a file as a list. List separators and the brackets that CMake
# balances inside list items are swapped for control characters while the lines
# travel as a list; Restore puts them back.
string(ASCII 1 kSemicolon)
string(ASCII 2 kOpenBracket)
string(ASCII 3 kCloseBracket)
function(ReadLines path result)
  file(READ "${path}" content)
  string(REPLACE "\r" "" content "${content}")
  string(REPLACE ";" "${kSemicolon}" content "${content}")
  string(REPLACE "[" "${kOpenBracket}" content "${content}")
  string(REPLACE "]" "${kCloseBracket}" content "${content}")
  string(REPLACE "\n" ";" content "${content}")
  set(${result} "${content}" PARENT_SCOPE)
endfunction()

function(Restore text result)
  string(REPLACE "${kSemicolon}" ";" text "${text}")
  string(REPLACE "${kOpenBracket}" "[" text "${text}")
  string(REPLACE "${kCloseBracket}" "]" text "${text}")
  set(${result} "${text}" PARENT_SCOPE)
endfunction()

# A catalog text (each newline written as backslash and n, any other backslash
# standing for itself) as the body of a resource-script string literal.
function(QuoteText text result)
  string(ASCII 4 newline)
  string(REPLACE "\\n" "${newline}" text "${text}")
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "${newline}" "\\n" text "${text}")
  string(REPLACE "\t" "\\t" text "${text}")
  string(REPLACE "\"" "\"\"" text "${text}")
  Restore("${text}" text)
  set(${result} "\"${text}\"" PARENT_SCOPE)
endfunction()

set(script "// Generated from resources/ at build time; do not edit.\n#pragma code_page(65001)\n\n")
string(APPEND script "LANGUAGE 0x11, 0x01\n\nSTRINGTABLE\nBEGIN\n")
ReadLines("${STRINGS}" lines)
foreach(line IN LISTS lines)
  if(line STREQUAL "" OR line MATCHES "^#")
    continue()
  endif()
  if(NOT line MATCHES "^0*11\t6\t([0-9]+)\t(.*)$")
    message(FATAL_ERROR "${STRINGS}: not a catalog line: ${line}")
  endif()
  set(id ${CMAKE_MATCH_1})
  QuoteText("${CMAKE_MATCH_2}" quoted)
  string(APPEND script "  ${id}, ${quoted}\n")
endforeach()
string(APPEND script "END\n\n")

set(fixed "")
set(strings "")
set(translation "")
ReadLines("${VERSION}" lines)
foreach(line IN LISTS lines)
  if(line STREQUAL "" OR line MATCHES "^#")
    continue()
  endif()
  if(line MATCHES "^(File|Product)Version\t([0-9]+)\\.([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
    string(TOUPPER "${CMAKE_MATCH_1}" kind)
    string(APPEND fixed "${kind}VERSION ${CMAKE_MATCH_2},${CMAKE_MATCH_3},${CMAKE_MATCH_4},${CMAKE_MATCH_5}\n")
  elseif(line MATCHES "^(FileFlagsMask|FileFlags|FileOS|FileType|FileSubtype)\t(0x[0-9A-Fa-f]+|[0-9]+)$")
    string(TOUPPER "${CMAKE_MATCH_1}" statement)
    string(APPEND fixed "${statement} ${CMAKE_MATCH_2}\n")
  elseif(line MATCHES "^FileDate\t")
    # The resource compiler always writes a file date of 0.
    if(NOT line MATCHES "^FileDate\t0x0*$|^FileDate\t0+$")
      message(FATAL_ERROR "${VERSION}: a file date other than 0 cannot be compiled: ${line}")
    endif()
  elseif(line MATCHES "^String\t([0-9A-Fa-f]+)\t([^\t]+)\t(.*)$")
    set(block ${CMAKE_MATCH_1})
    set(name ${CMAKE_MATCH_2})
    QuoteText("${CMAKE_MATCH_3}" quoted)
    list(APPEND blocks ${block})
    string(APPEND strings_${block} "      VALUE \"${name}\", ${quoted}\n")
  elseif(line MATCHES "^Translation\t(0x[0-9A-Fa-f]+)\t(0x[0-9A-Fa-f]+)$")
    string(APPEND translation "    VALUE \"Translation\", ${CMAKE_MATCH_1}, ${CMAKE_MATCH_2}\n")
  else()
    message(FATAL_ERROR "${VERSION}: unknown line: ${line}")
  endif()
endforeach()
list(REMOVE_DUPLICATES blocks)

string(APPEND script "1 VERSIONINFO\n${fixed}BEGIN\n  BLOCK \"StringFileInfo\"\n  BEGIN\n")
foreach(block IN LISTS blocks)
  string(APPEND script "    BLOCK \"${block}\"\n    BEGIN\n${strings_${block}}    END\n")
endforeach()
string(APPEND script "  END\n  BLOCK \"VarFileInfo\"\n  BEGIN\n${translation}  END\nEND\n")

file(WRITE "${OUTPUT}.tmp" "${script}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
