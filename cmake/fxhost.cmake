# fxhost's build: the platform layer for the toolchain in use and fx_add_program. The
# same file serves this tree, a project that adds it as a subproject (add_subdirectory,
# FetchContent) and one that finds it installed (find_package(fxhost)): every path is
# relative to FXHOST_DIR, the fxhost tree or its installed copy, never to the project
# that includes it. What the functions read is in the cache, so that they work from the
# including project's folders too (a subproject's variables stay in its own).
include_guard(GLOBAL)
get_filename_component(fxhost_dir "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(FXHOST_DIR ${fxhost_dir} CACHE INTERNAL "the fxhost tree that fx_add_program builds from")
set(FX_HOST_SOURCES
  ${FXHOST_DIR}/host/main.cpp
  ${FXHOST_DIR}/host/window.cpp
  ${FXHOST_DIR}/host/blit.cpp
  ${FXHOST_DIR}/host/ddraw.cpp
  ${FXHOST_DIR}/host/palette.cpp
  CACHE INTERNAL "the host's sources, built into every program")
set(FX_MUSIC_SOURCES ${FXHOST_DIR}/host/music.cpp ${FXHOST_DIR}/host/feed.cpp ${FXHOST_DIR}/host/sync.cpp ${FXHOST_DIR}/host/fft.cpp
  CACHE INTERNAL "the host's music, built into a program with MUSIC")
set(FX_VORBIS_SOURCE ${FXHOST_DIR}/host/vorbis.cpp CACHE INTERNAL "the music's decoder (fx_vorbis where it is built once)")
set(FX_NO_MODULE_SOURCES ${FXHOST_DIR}/host/nomodule.cpp CACHE INTERNAL "the host's stand-in for music that is no module")
set(FX_NO_MUSIC_SOURCES ${FXHOST_DIR}/host/nomusic.cpp ${FX_NO_MODULE_SOURCES} CACHE INTERNAL "the host's stand-in for a program without music")
unset(fxhost_dir)

option(FX_FIT "every program as if it named FIT (fxhost release's Windows build)" OFF)

# The list of the build's programs, one "name<TAB>folder of its first source<TAB>title" a line, for the fxhost
# command to read whatever the generator. Remade at every configure.
set(FX_PROGRAM_LIST ${CMAKE_BINARY_DIR}/fxhost-programs.txt CACHE INTERNAL "the build's programs")
file(WRITE ${FX_PROGRAM_LIST} "")

include(${CMAKE_CURRENT_LIST_DIR}/music.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/sync.cmake)

# Each toolchain's part defines fx_platform_program(name), which reads the caller's
# P_SOURCES, P_TEST_ONLY and fx_config (see fx_add_program below).
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/windows.cmake)
elseif(EMSCRIPTEN)
  include(${CMAKE_CURRENT_LIST_DIR}/web.cmake)
else()
  include(${CMAKE_CURRENT_LIST_DIR}/native.cmake)
endif()

# fx_config_key(VAR CONFIG): sets VAR to CONFIG as a name, WIDTHxHEIGHTxDEPTH.
function(fx_config_key var config)
  string(REGEX REPLACE "FX_CONFIG_[A-Z]+=" "" key "${config}")
  string(JOIN x key ${key})
  set(${var} ${key} PARENT_SCOPE)
endfunction()

# fx_host_objects(VAR CONFIG): sets VAR to the object library of the host's sources for
# CONFIG (FX_CONFIG_WIDTH=w;FX_CONFIG_HEIGHT=h;FX_CONFIG_DEPTH=d), made at its first use, so
# that every program and test of one configuration shares one compilation of them. Each
# toolchain's fx_host_objects_options(TARGET) gives it what that toolchain compiles with.
function(fx_host_objects var config)
  fx_config_key(key "${config}")
  set(target fx_host_${key})
  if(NOT TARGET ${target})
    add_library(${target} OBJECT ${FX_HOST_SOURCES})
    target_include_directories(${target} PUBLIC ${FXHOST_DIR}/host)
    target_compile_definitions(${target} PUBLIC ${config})
    fx_host_objects_options(${target})
  endif()
  set(${var} ${target} PARENT_SCOPE)
endfunction()

# fx_title_source(VAR TITLE): sets VAR to a generated source that gives the host's window
# its title (FX_title), one file for each title.
function(fx_title_source var title)
  string(REPLACE "\\" "\\\\" text "${title}")
  string(REPLACE "\"" "\\\"" text "${text}")
  string(MD5 key "${title}")
  set(file ${CMAKE_BINARY_DIR}/fxhost/titles/${key}.cpp)
  file(CONFIGURE OUTPUT ${file} CONTENT "// The window's title.\nextern const char FX_title[] = \"${text}\";\n" @ONLY)
  set(${var} ${file} PARENT_SCOPE)
endfunction()

# fx_add_program(NAME [TEST_ONLY] SOURCES file... WIDTH w HEIGHT h DEPTH 8|32 [TITLE text] [FIT] [MUSIC file.ogg [LOOP]] [SYNC tracks.txt])
# One program: the host around the effect in SOURCES, configured WIDTH x HEIGHT at DEPTH
# bits per pixel (8: palettised, 32: direct colour). TITLE: its window's title (the name
# by default), which a window list and xdotool show. FIT: the Windows build keeps the desktop's
# own mode and shows the picture in it scaled by the largest whole factor, centred on black
# (a party's machine runs no 320 x 240 mode). MUSIC: an Ogg Vorbis file or a tracker module (rendered to one at configure), embedded,
# that plays from the frame loop's start; its position is then the frame time, and the
# program ends at its end, unless LOOP starts the music and the time again. SYNC: a
# tracks file (host/tracks.h), embedded, that the effect reads with SYNC_Track. With the native toolchain it also gets
# NAME-capture, NAME-soak, NAME-live and BM_<Name>Frame in fxbench; with Emscripten it is a
# page; with MinGW-w64 a Windows program. TEST_ONLY: a program only this tree's tests use,
# built without its tools and not listed among the build's programs; with LIVE, its live
# runner is built all the same.
function(fx_add_program name)
  cmake_parse_arguments(P "TEST_ONLY;LIVE;LOOP;FIT" "WIDTH;HEIGHT;DEPTH;MUSIC;SYNC;TITLE" "SOURCES" ${ARGN})
  set(where "fx_add_program(${name})")
  if(P_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "${where}: unexpected ${P_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT name MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    message(FATAL_ERROR "${where}: a name is letters, digits and '_', starting with a letter")
  endif()
  if(NOT P_SOURCES)
    message(FATAL_ERROR "${where}: SOURCES names the effect's source files")
  endif()
  foreach(field WIDTH HEIGHT)
    if(NOT P_${field} MATCHES "^[1-9][0-9]?[0-9]?[0-9]?[0-9]?$")
      message(FATAL_ERROR "${where}: ${field} must be a whole number of pixels from 1 to 99999, not '${P_${field}}'")
    endif()
  endforeach()
  if(NOT P_DEPTH MATCHES "^(8|32)$")
    message(FATAL_ERROR "${where}: DEPTH must be 8 (palette indices) or 32 (direct colour), not '${P_DEPTH}'")
  endif()
  # The host forms width x height x depth in signed 32-bit arithmetic.
  math(EXPR bits "${P_WIDTH} * ${P_HEIGHT} * 32")
  if(bits GREATER 2147483647)
    message(FATAL_ERROR "${where}: ${P_WIDTH} x ${P_HEIGHT} is too large a frame for the host")
  endif()
  set(fx_config FX_CONFIG_WIDTH=${P_WIDTH} FX_CONFIG_HEIGHT=${P_HEIGHT} FX_CONFIG_DEPTH=${P_DEPTH})
  # FIT changes the Windows build only: our platform's back-ends scale the picture to the
  # screen already, and the tools capture the program's own frame.
  if((P_FIT OR FX_FIT) AND WIN32)
    list(APPEND fx_config FX_CONFIG_FIT=1)
  endif()
  if("MUSIC" IN_LIST P_KEYWORDS_MISSING_VALUES)
    message(FATAL_ERROR "${where}: MUSIC names an Ogg Vorbis file or a tracker module")
  endif()
  if("SYNC" IN_LIST P_KEYWORDS_MISSING_VALUES)
    message(FATAL_ERROR "${where}: SYNC names a tracks file")
  endif()
  if("TITLE" IN_LIST P_KEYWORDS_MISSING_VALUES OR P_TITLE MATCHES "[\r\n\t]")
    message(FATAL_ERROR "${where}: TITLE is the window's title: a line of text")
  endif()
  if(NOT DEFINED P_TITLE)
    set(P_TITLE ${name})
  endif()
  if(P_LOOP AND NOT P_MUSIC)
    message(FATAL_ERROR "${where}: LOOP plays the MUSIC again at its end; without MUSIC a program runs until Escape")
  endif()
  set(fx_music_sources ${FX_NO_MUSIC_SOURCES})
  set(fx_module_rows "")
  if(P_MUSIC)
    # A tracker module is played as the Ogg file the build renders from it.
    get_filename_component(fx_music_given "${P_MUSIC}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    fx_is_module(module "${where}" "${fx_music_given}")
    set(fx_module_sources ${FX_NO_MODULE_SOURCES})
    if(module)
      fx_module(${name} "${where}" "${fx_music_given}")
      set(P_MUSIC ${fx_module_ogg})
    endif()
    fx_music(${name} "${where}" "${P_MUSIC}" ${P_LOOP})
    list(APPEND fx_music_sources ${fx_module_sources})
  endif()
  # The tracks go with the music's part of the host, program or not.
  fx_sync(${name} "${where}" "${P_SYNC}")
  if(fx_sync_file AND NOT fx_module_rows)
    file(STRINGS "${fx_sync_file}" module_rows REGEX "^[ \t]*rows[ \t]+module[ \t\r]*$")
    if(module_rows)
      message(FATAL_ERROR " ${where}: SYNC ${fx_sync_file}: 'rows module' keys the tracks on the rows of a tracker module, and the program's MUSIC is none")
    endif()
  endif()
  list(APPEND fx_music_sources ${fx_sync_sources})
  fx_title_source(title "${P_TITLE}")
  list(APPEND fx_music_sources ${title})
  fx_platform_program(${name})
  if(NOT P_TEST_ONLY)
    list(GET P_SOURCES 0 first)
    get_filename_component(first ${first} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    get_filename_component(folder ${first} DIRECTORY)
    file(APPEND ${FX_PROGRAM_LIST} "${name}\t${folder}\t${P_TITLE}\n")
  endif()
endfunction()
