# A program's sync tracks (fx_add_program's SYNC): the file's checks, and its text in the
# program. The checks are the program's own reading of the file (host/tracks.cpp), built
# for this machine by its own compiler whatever the toolchain (tools/tracks.cpp, fxtracks).
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/hosttools.cmake)

set(FX_SYNC_SOURCES ${FXHOST_DIR}/host/tracks.cpp ${FXHOST_DIR}/host/synctrack.cpp
  CACHE INTERNAL "the tracks an effect reads, built into a program with SYNC")
set(FX_NO_SYNC_SOURCES ${FXHOST_DIR}/host/nosync.cpp CACHE INTERNAL "the host's stand-in for a program without tracks")

# fxtracks in the build, made again when its sources are newer.
function(fx_tracks_tool out)
  fx_host_tool(tool fxtracks ${FXHOST_DIR}/tools/tracks.cpp ${FXHOST_DIR}/host/tracks.cpp ${FXHOST_DIR}/host/tracks.h
    INCLUDES ${FXHOST_DIR}/host)
  set(${out} ${tool} PARENT_SCOPE)
endfunction()

# The source that gives the program its tracks' text, checked first; the caller's
# fx_sync_sources become the tracks' part of the host (without a file, the stand-in), and
# fx_sync_file the file. build/sync/NAME.path says where it is, for 'fxhost tracks'.
function(fx_sync name where file)
  if(NOT file)
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/sync/${name}.path CONTENT "")
    set(fx_sync_file "" PARENT_SCOPE)
    set(fx_sync_sources ${FX_NO_SYNC_SOURCES} PARENT_SCOPE)
    return()
  endif()
  get_filename_component(path "${file}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT EXISTS "${path}" OR IS_DIRECTORY "${path}")
    message(FATAL_ERROR " ${where}: SYNC ${path}: no such file")
  endif()
  fx_tracks_tool(tool)
  execute_process(COMMAND ${tool} --check ${path} RESULT_VARIABLE failed ERROR_VARIABLE why
    ERROR_STRIP_TRAILING_WHITESPACE)
  if(failed)
    message(FATAL_ERROR " ${where}: SYNC ${why}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${path}")
  file(READ "${path}" text)
  # As C strings: backslashes, quotes and line ends escaped, a line of source a line.
  get_filename_component(shown "${path}" NAME)
  foreach(part text shown)
    string(REPLACE "\\" "\\\\" ${part} "${${part}}")
    string(REPLACE "\"" "\\\"" ${part} "${${part}}")
    string(REPLACE "\r" "\\r" ${part} "${${part}}")
    string(REPLACE "\n" "\\n\"\n    \"" ${part} "${${part}}")
  endforeach()
  # Written as it is ($<...> in a comment is text, not for the generator), and copied only
  # when it changed, so that an unchanged file builds nothing again.
  set(embed ${CMAKE_BINARY_DIR}/sync/${name}.cpp)
  file(WRITE ${embed}.new "// Made by the build: ${name}'s sync tracks.
extern \"C\" const char FX_syncFile[] = \"${shown}\";
extern \"C\" const char FX_syncText[] =
    \"${text}\";
")
  configure_file(${embed}.new ${embed} COPYONLY)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/sync/${name}.path CONTENT "${path}\n")
  set(fx_sync_sources ${FX_SYNC_SOURCES} ${embed} PARENT_SCOPE)
  set(fx_sync_file "${path}" PARENT_SCOPE)
endfunction()
