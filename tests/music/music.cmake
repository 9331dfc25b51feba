# fx_test_music_tool(VAR NAME SOURCE... [LIBS -lname...]): VAR is the path of a test music
# maker, built by the machine's own compiler whatever the toolchain (the music is data every
# build shares), again when a source is newer.
function(fx_test_music_tool var name)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  set(tool ${CMAKE_BINARY_DIR}/testmusic/${name})
  set(stale FALSE)
  foreach(source ${T_UNPARSED_ARGUMENTS})
    if(NOT EXISTS ${tool} OR ${source} IS_NEWER_THAN ${tool})
      set(stale TRUE)
    endif()
  endforeach()
  if(stale)
    find_program(FX_HOST_CXX NAMES c++ g++ NO_CMAKE_FIND_ROOT_PATH)
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/testmusic)
    execute_process(COMMAND ${FX_HOST_CXX} -O2 -I${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../../tools ${T_UNPARSED_ARGUMENTS}
      -o ${tool} ${T_LIBS} RESULT_VARIABLE failed ERROR_VARIABLE why)
    if(failed)
      message(FATAL_ERROR " ${name}, which makes the tests' music, did not build (libvorbis-dev; scripts/setup installs it): ${why}")
    endif()
  endif()
  set(${var} ${tool} PARENT_SCOPE)
endfunction()

# fx_test_made(TOOL OUT ARG...): OUT made by TOOL OUT ARG..., again when the tool or what was
# asked for changed.
function(fx_test_made tool out)
  set(asked "${ARGN}")
  set(made "")
  if(EXISTS ${out}.asked)
    file(READ ${out}.asked made)
  endif()
  if(NOT EXISTS ${out} OR ${tool} IS_NEWER_THAN ${out} OR NOT made STREQUAL asked)
    get_filename_component(folder ${out} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    execute_process(COMMAND ${tool} ${out} ${ARGN} RESULT_VARIABLE failed ERROR_VARIABLE why)
    if(failed)
      message(FATAL_ERROR " ${why}")
    endif()
    file(WRITE ${out}.asked "${asked}")
  endif()
endfunction()

# Test music, made at configure time by fxtone (tone.cpp) with libvorbis.
function(fx_test_music out)
  fx_test_music_tool(tool fxtone ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/tone.cpp
    ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../../tools/vorbisout.cpp LIBS -lvorbisenc -lvorbis -logg -lm)
  fx_test_made(${tool} ${out} ${ARGN})
endfunction()

# A test module, made at configure time by fxmod (mod.cpp), again when the writer changed.
function(fx_test_module out)
  fx_test_music_tool(tool fxmod ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/mod.cpp)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/mod.cpp)
  fx_test_made(${tool} ${out} ${ARGN})
endfunction()
