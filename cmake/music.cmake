# A program's music (fx_add_program's MUSIC): the file's checks, and its embedding.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/hosttools.cmake)

# The decoder, stb_vorbis (Debian: libstb-dev), whatever the toolchain: it is one header.
find_path(FX_STB_DIR stb_vorbis.h PATHS /usr/include/stb /usr/local/include/stb
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH DOC "where stb_vorbis.h is")

# libopenmpt, which renders a tracker module at configure (a module as MUSIC), for this
# machine whatever the toolchain.
find_path(FX_OPENMPT_DIR libopenmpt/libopenmpt.hpp PATHS /usr/include /usr/local/include
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH DOC "where libopenmpt's header is")

# fx_module_tool(VAR): VAR is fxmodule's path (tools/module.cpp), built when it must be.
function(fx_module_tool var)
  fx_host_tool(tool fxmodule ${FX_HOST_TOOLS_TREE}/tools/module.cpp ${FX_HOST_TOOLS_TREE}/tools/vorbisout.cpp
    ${FX_HOST_TOOLS_TREE}/tools/vorbisout.h INCLUDES ${FX_HOST_TOOLS_TREE}/tools
    LIBS -lopenmpt -lvorbisenc -lvorbis -logg)
  set(${var} ${tool} PARENT_SCOPE)
endfunction()

# fx_is_module(VAR WHERE PATH): VAR is TRUE when PATH is a tracker module (libopenmpt reads it
# by its header or its extension), FALSE for anything else, Ogg files first.
function(fx_is_module var where path)
  set(${var} FALSE PARENT_SCOPE)
  if(NOT EXISTS "${path}" OR IS_DIRECTORY "${path}")
    return()
  endif()
  file(READ "${path}" head LIMIT 4 HEX)
  if(head STREQUAL "4f676753")
    return()
  endif()
  if(NOT FX_OPENMPT_DIR)
    if(path MATCHES "\\.([Mm][Oo][Dd]|[Xx][Mm]|[Ss]3[Mm]|[Ii][Tt]|[Mm][Pp][Tt][Mm])$")
      message(FATAL_ERROR " ${where}: MUSIC ${path}: a tracker module is rendered at build time by libopenmpt, and this machine has none (Debian: libopenmpt-dev; scripts/setup installs it)")
    endif()
    return()
  endif()
  fx_module_tool(tool)
  execute_process(COMMAND ${tool} --probe ${path} RESULT_VARIABLE other OUTPUT_QUIET ERROR_QUIET)
  if(NOT other)
    set(${var} TRUE PARENT_SCOPE)
  endif()
endfunction()

# fx_check_module(WHERE PATH): what would stop a module's rendering, in one line, without rendering it.
function(fx_check_module where path)
  fx_module_tool(tool)
  execute_process(COMMAND ${tool} --check ${path} RESULT_VARIABLE failed ERROR_VARIABLE why
    ERROR_STRIP_TRAILING_WHITESPACE)
  if(failed)
    message(FATAL_ERROR " ${where}: MUSIC ${path}: ${why}")
  endif()
endfunction()

# fx_module(NAME WHERE PATH): a module rendered once into NAME's music (fx_module_ogg), its rows
# and notes for the program (fx_module_sources) and for the tools (fx_module_rows); again
# only when the module or the tool changed.
function(fx_module name where path)
  fx_module_tool(tool)
  set(out ${CMAKE_BINARY_DIR}/music/${name}-module)
  if(NOT EXISTS ${out}.ogg OR NOT EXISTS ${out}.rows OR NOT EXISTS ${out}.cpp OR
     "${path}" IS_NEWER_THAN ${out}.ogg OR ${tool} IS_NEWER_THAN ${out}.ogg)
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/music)
    file(REMOVE ${out}.ogg)
    # Its progress and what it says of the song reach the user; its failure is one line.
    execute_process(COMMAND ${tool} ${path} ${out} RESULT_VARIABLE failed ERROR_VARIABLE why
      ERROR_STRIP_TRAILING_WHITESPACE)
    if(failed)
      message(FATAL_ERROR " ${where}: MUSIC ${path}: ${why}")
    endif()
  endif()
  # A change to the module, or to the renderer, renders it again at the next build.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${path}" ${FX_HOST_TOOLS_TREE}/tools/module.cpp
    ${FX_HOST_TOOLS_TREE}/tools/vorbisout.cpp)
  set(fx_module_ogg ${out}.ogg PARENT_SCOPE)
  set(fx_module_rows ${out}.rows PARENT_SCOPE)
  set(fx_module_sources ${FXHOST_DIR}/host/module.cpp ${out}.cpp PARENT_SCOPE)
endfunction()

# The checks of a music file that need no decoder, so that a file that cannot play stops the
# configuration in one line that names it: an Ogg stream that starts with a Vorbis
# identification header and whose last page is complete and marks the stream's end. (Each
# message starts with a space, which keeps CMake from folding it over lines.)
function(fx_check_music where path)
  if(NOT EXISTS "${path}" OR IS_DIRECTORY "${path}")
    message(FATAL_ERROR " ${where}: MUSIC ${path}: no such file")
  endif()
  if(path MATCHES "[\"\\\n]")
    message(FATAL_ERROR " ${where}: MUSIC ${path}: a path with a quote, a backslash or a line break cannot be embedded")
  endif()
  file(SIZE "${path}" size)
  if(size EQUAL 0)
    message(FATAL_ERROR " ${where}: MUSIC ${path}: the file is empty")
  endif()
  file(READ "${path}" head LIMIT 35 HEX)
  if(NOT head MATCHES "^4f676753")
    message(FATAL_ERROR " ${where}: MUSIC ${path}: not an Ogg file (the music must be Ogg Vorbis: 'fxhost music FILE' converts a sound file to it)")
  endif()
  if(NOT head MATCHES "^4f676753.*01766f72626973$")
    message(FATAL_ERROR " ${where}: MUSIC ${path}: an Ogg file, but not Vorbis (the music must be Ogg Vorbis: 'fxhost music FILE' converts a sound file to it)")
  endif()
  # An Ogg page is at most 65307 bytes: the last one starts within the last 64 KiB. It is
  # the page that ends exactly at the end of the file (a chance "OggS" in a packet does not).
  set(offset 0)
  if(size GREATER 65536)
    math(EXPR offset "${size} - 65536")
  endif()
  file(READ "${path}" tail OFFSET ${offset} HEX)
  string(LENGTH "${tail}" length)
  set(before "${tail}")
  set(ends FALSE)
  foreach(attempt RANGE 64)
    string(FIND "${before}" "4f676753" at REVERSE)
    if(at LESS 0)
      break()
    endif()
    string(SUBSTRING "${before}" 0 ${at} before)
    math(EXPR odd "${at} % 2")
    math(EXPR remaining "(${length} - ${at}) / 2")
    if(odd OR remaining LESS 27)
      continue()
    endif()
    string(SUBSTRING "${tail}" ${at} 54 header)
    string(SUBSTRING "${header}" 8 2 version)
    string(SUBSTRING "${header}" 10 2 type)
    string(SUBSTRING "${header}" 52 2 segments)
    math(EXPR segments "0x${segments}")
    math(EXPR page "27 + ${segments}")
    if(NOT version STREQUAL "00" OR remaining LESS page)
      continue()
    endif()
    math(EXPR table "${at} + 54")
    math(EXPR table_length "${segments} * 2")
    string(SUBSTRING "${tail}" ${table} ${table_length} lacing)
    string(REGEX MATCHALL ".." values "${lacing}")
    foreach(value ${values})
      math(EXPR page "${page} + 0x${value}")
    endforeach()
    if(page EQUAL remaining)
      math(EXPR ends "0x${type} & 4")
      break()
    endif()
  endforeach()
  if(NOT ends)
    message(FATAL_ERROR " ${where}: MUSIC ${path}: truncated or damaged (the stream's last page is missing)")
  endif()
  # Then what the program's decoder makes of it, decoded whole.
  if(NOT FX_STB_DIR)
    message(FATAL_ERROR " ${where}: MUSIC needs the decoder stb_vorbis.h (Debian: libstb-dev)")
  endif()
  fx_host_tool(tool fxmusiccheck ${FX_HOST_TOOLS_TREE}/tools/musiccheck.cpp INCLUDES ${FX_STB_DIR})
  execute_process(COMMAND ${tool} ${path} RESULT_VARIABLE failed ERROR_VARIABLE why ERROR_STRIP_TRAILING_WHITESPACE)
  if(failed)
    message(FATAL_ERROR " ${where}: MUSIC ${path}: ${why}")
  endif()
endfunction()

# A program's music: checked, found again at each configure once changed, and embedded by
# a generated source (with whether it LOOPs); the caller's fx_music_sources become the host's music.
function(fx_music name where file loop)
  set(loops 0)
  if(loop)
    set(loops 1)
  endif()
  get_filename_component(path "${file}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  fx_check_music("${where}" "${path}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${path}")
  set(embed ${CMAKE_BINARY_DIR}/music/${name}.cpp)
  file(GENERATE OUTPUT ${embed} CONTENT "// Made by the build: ${name}'s music.
#define FX_MUSIC_FILE \"${path}\"
#include \"musicdata.h\"
extern \"C\" const int FX_musicLoops = ${loops};
")
  set_source_files_properties(${embed} PROPERTIES GENERATED TRUE OBJECT_DEPENDS "${path}")
  # The decoder comes built (fx_vorbis) where the toolchain builds it once, else with the program.
  set(decoder ${FX_VORBIS_SOURCE})
  if(TARGET fx_vorbis)
    set(decoder "")
  endif()
  set(fx_music_sources ${FX_MUSIC_SOURCES} ${decoder} ${embed} PARENT_SCOPE)
endfunction()

# What a target that compiles or links a program's music needs: the decoder's header (a
# system header: its warnings are not ours) and, where it is built once, the decoder.
function(fx_music_includes target)
  target_include_directories(${target} SYSTEM PRIVATE ${FX_STB_DIR})
  if(TARGET fx_vorbis)
    target_link_libraries(${target} PRIVATE fx_vorbis)
  endif()
endfunction()
