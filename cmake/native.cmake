# Programs on our own platform layer. Each program's host and effect are built once
# into <name>_core; the program links it with the back-end FX_BACKEND names, and the
# tests, the tools and the benchmarks link it with the headless one.
set(FX_BACKEND sdl CACHE STRING "Back-end of the programs: sdl, headless or null")
set_property(CACHE FX_BACKEND PROPERTY STRINGS sdl headless null)
option(FX_TOOLS "Build the capture, soak and live tools (need libpng, giflib and FFmpeg's libraries)" ON)
option(FX_BENCH "Build fxbench (needs Google Benchmark)" ON)

# The parts that do not depend on a program's configuration (the platform layer, its
# back-ends, the tools' libraries) are built here, or, where FXHOST_SHARED names a build of
# them (cmake/shared: the fxhost command builds one per user and reuses it in every folder),
# taken from there.
set(FXHOST_SHARED "" CACHE PATH "a build of cmake/shared to take the platform layer and the tools' libraries from")
if(FX_TOOLS)
  find_package(PNG REQUIRED)
  find_package(GIF REQUIRED)
  find_package(PkgConfig REQUIRED)
  if(NOT FX_STB_DIR)
    message(FATAL_ERROR " the tools play and record music with stb_vorbis.h (Debian: libstb-dev), which is not here")
  endif()
  pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavcodec libavformat libavfilter libavutil libswresample libswscale)
endif()
set(fx_shared_targets platform_api platform_core platform_headless platform_null fx_crash)
if(FX_STB_DIR)
  list(APPEND fx_shared_targets fx_vorbis)
endif()
set(fx_shared_tools fx_image fx_live platform_sdl)
if(FXHOST_SHARED AND EXISTS ${FXHOST_SHARED}/fxhost-shared.cmake AND NOT FXHOST_SHARED_BUILD)
  # What the shared targets link comes from this build's own look, as it did in that one.
  find_package(SDL2 QUIET)
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(FX_WAYLAND_CLIENT QUIET IMPORTED_TARGET GLOBAL wayland-client)
  endif()
  # Its targets (among them the default configuration's objects, which fx_host_objects and
  # the like then find made) are global, so that a project's subfolders see them too.
  get_directory_property(before IMPORTED_TARGETS)
  include(${FXHOST_SHARED}/fxhost-shared.cmake)
  get_directory_property(imported IMPORTED_TARGETS)
  list(REMOVE_ITEM imported ${before})
  set_target_properties(${imported} PROPERTIES IMPORTED_GLOBAL TRUE)
else()
  add_subdirectory(${FXHOST_DIR}/platform ${CMAKE_BINARY_DIR}/fxhost/platform)
  # Crash reports with the place in the effect, for the programs and every tool that runs one.
  add_library(fx_crash STATIC ${FXHOST_DIR}/tools/crash.cpp)
  target_link_libraries(fx_crash PUBLIC platform_api ${CMAKE_DL_LIBS})
  target_include_directories(fx_crash PUBLIC ${FXHOST_DIR}/tools)
  set_target_properties(fx_crash PROPERTIES POSITION_INDEPENDENT_CODE ON)
  # The music's decoder: the slowest source to compile, and the same for every program.
  if(FX_STB_DIR)
    add_library(fx_vorbis STATIC ${FX_VORBIS_SOURCE})
    target_include_directories(fx_vorbis SYSTEM PRIVATE ${FX_STB_DIR})
    target_link_libraries(fx_vorbis PUBLIC platform_api)
    set_target_properties(fx_vorbis PROPERTIES POSITION_INDEPENDENT_CODE ON)
  endif()
  if(FX_TOOLS)
    add_library(fx_image STATIC ${FXHOST_DIR}/tools/image.cpp ${FXHOST_DIR}/tools/palette.cpp
      ${FXHOST_DIR}/tools/video.cpp ${FXHOST_DIR}/tools/staged.cpp ${FXHOST_DIR}/tools/progress.cpp
      ${FXHOST_DIR}/tools/segments.cpp)
    target_link_libraries(fx_image PUBLIC PNG::PNG GIF::GIF PkgConfig::FFMPEG platform_api)
    target_include_directories(fx_image PUBLIC ${FXHOST_DIR}/platform ${FXHOST_DIR}/tools)
    # The live runner's parts that do not depend on the program's configuration.
    add_library(fx_live STATIC ${FXHOST_DIR}/tools/live/arguments.cpp ${FXHOST_DIR}/tools/live/build.cpp ${FXHOST_DIR}/tools/live/direct.cpp
      ${FXHOST_DIR}/tools/live/clock.cpp ${FXHOST_DIR}/tools/live/log.cpp ${FXHOST_DIR}/tools/live/overlay.cpp ${FXHOST_DIR}/tools/live/reaper.cpp
      ${FXHOST_DIR}/tools/live/player.cpp ${FXHOST_DIR}/host/feed.cpp ${FXHOST_DIR}/tools/live/trackfile.cpp ${FXHOST_DIR}/tools/live/tracktext.cpp ${FXHOST_DIR}/tools/live/grid.cpp ${FXHOST_DIR}/tools/live/edit.cpp ${FXHOST_DIR}/tools/live/editblock.cpp ${FXHOST_DIR}/tools/live/editmarks.cpp ${FXHOST_DIR}/tools/live/editfile.cpp ${FXHOST_DIR}/tools/live/editcursor.cpp ${FXHOST_DIR}/tools/live/editdrag.cpp ${FXHOST_DIR}/tools/live/paint.cpp ${FXHOST_DIR}/tools/live/curve.cpp ${FXHOST_DIR}/tools/live/layout.cpp ${FXHOST_DIR}/tools/live/editor.cpp ${FXHOST_DIR}/tools/live/address.cpp
      ${FXHOST_DIR}/host/tracks.cpp)
    target_link_libraries(fx_live PUBLIC platform_api fx_vorbis fx_image)
    target_include_directories(fx_live PUBLIC ${FXHOST_DIR}/platform ${FXHOST_DIR}/tools/live)
    target_include_directories(fx_live PRIVATE ${FXHOST_DIR}/host)
    target_include_directories(fx_live SYSTEM PRIVATE ${FX_STB_DIR})
  endif()
endif()
if(NOT FXHOST_SHARED_BUILD AND NOT TARGET platform_${FX_BACKEND})
  message(FATAL_ERROR "FX_BACKEND=${FX_BACKEND}: no such back-end here (sdl needs SDL2's development files)")
endif()

if(FX_TOOLS)
  # The live runner's effect modules link without looking over the C and C++ libraries:
  # the runner that loads a module has them loaded, and that look was four fifths of the
  # link every save waits for. What is only ever linked statically (libgcc's helpers,
  # glibc's static part) still comes in. Where glibc's part is not found (a bare name
  # back), the usual link.
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libc_nonshared.a
    OUTPUT_VARIABLE nonshared OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(IS_ABSOLUTE "${nonshared}")
    set(FX_LIVE_MODULE_LIBRARIES -nodefaultlibs -lgcc ${nonshared} CACHE INTERNAL "what effect modules link")
  else()
    set(FX_LIVE_MODULE_LIBRARIES "" CACHE INTERNAL "what effect modules link")
  endif()
endif()
if(FX_BENCH)
  find_package(benchmark QUIET)
  if(TARGET benchmark::benchmark)
    add_subdirectory(${FXHOST_DIR}/bench ${CMAKE_BINARY_DIR}/fxhost/bench)
  else()
    message(STATUS "fxbench: Google Benchmark not found, not built")
  endif()
endif()

# Every executable and module of a program goes to <build>/bin, where the tools,
# fxbench and the fxhost command look for them.
function(fx_output target)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
endfunction()

# The effect's code carries debug information (which changes none of its code) so that a
# crash report can name the function and the line; and a call at a function's end stays a
# call, so that a fault in memset is placed in the function that called it.
set(FX_EFFECT_DEBUG -g -fno-optimize-sibling-calls)

# The live runner's module is built for the time from a save to the picture: without
# optimisation (a third less to compile; IEEE arithmetic on SSE either way, so the picture is
# the same to the bit: tvscene's exactness tests run on such a build too), with line tables
# only (the crash report's function and line), through pipes rather than temporary files, and
# not through a compiler cache, which cannot answer a source just changed and costs every save
# its look.
set(FX_LIVE_MODULE_OPTIONS -O0 -g1 -pipe CACHE INTERNAL "how the live runner's effect modules compile")
function(fx_live_module_options target)
  target_compile_options(${target} PRIVATE ${FX_LIVE_MODULE_OPTIONS})
  set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER "" C_COMPILER_LAUNCHER "")
endfunction()

# A tool that runs the effect on the headless back-end: its crashes are said with their
# place, and its frame buffer is followed by an inaccessible page (guard.cpp).
function(fx_effect_tool target name)
  target_sources(${target} PRIVATE ${FXHOST_DIR}/tools/guard.cpp)
  target_link_libraries(${target} PRIVATE ${name}_core platform_headless fx_crash)
  target_link_options(${target} PRIVATE -Wl,--wrap=_Z8FFX_InitPv)
  fx_output(${target})
endfunction()

function(fx_host_objects_options target)
  target_compile_options(${target} PRIVATE ${FX_EFFECT_DEBUG})
  target_link_libraries(${target} PUBLIC platform_api)
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()

function(fx_platform_program name)
  fx_host_objects(host "${fx_config}")
  add_library(${name}_core STATIC $<TARGET_OBJECTS:${host}> ${fx_music_sources} ${P_SOURCES})
  target_include_directories(${name}_core PUBLIC ${FXHOST_DIR}/host)
  if(P_MUSIC)
    fx_music_includes(${name}_core)
  endif()
  target_compile_definitions(${name}_core PUBLIC ${fx_config})
  target_compile_options(${name}_core PRIVATE ${FX_EFFECT_DEBUG})
  target_link_libraries(${name}_core PUBLIC platform_api)
  set_target_properties(${name}_core PROPERTIES POSITION_INDEPENDENT_CODE ON)
  add_executable(${name} ${FXHOST_DIR}/platform/main.cpp ${FXHOST_DIR}/tools/caught.cpp)
  target_link_libraries(${name} PRIVATE ${name}_core platform_${FX_BACKEND} fx_crash)
  fx_output(${name})
  if(P_TEST_ONLY)
    if(P_LIVE AND FX_TOOLS AND TARGET platform_sdl)
      fx_add_live_runner(${name})
    endif()
    return()
  endif()

  # The same program on the headless back-end: pictures, soak runs and frame benchmarks.
  if(FX_TOOLS)
    add_executable(${name}-capture ${FXHOST_DIR}/tools/capture.cpp)
    fx_effect_tool(${name}-capture ${name})
    target_link_libraries(${name}-capture PRIVATE fx_image)
    add_executable(${name}-soak ${FXHOST_DIR}/tools/soak.cpp)
    fx_effect_tool(${name}-soak ${name})
  endif()
  if(FX_TOOLS AND TARGET platform_sdl)
    fx_add_live_runner(${name})
  endif()
  if(TARGET fxbench)
    add_library(${name}-bench MODULE ${FXHOST_DIR}/bench/program.cpp)
    target_link_libraries(${name}-bench PRIVATE ${name}_core platform_headless)
    set_target_properties(${name}-bench PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden)
    fx_output(${name}-bench)
    target_link_options(${name}-bench PRIVATE -Wl,-Bsymbolic -Wl,--exclude-libs,ALL)
    target_include_directories(${name}-bench PRIVATE ${FXHOST_DIR}/bench)
    add_dependencies(fxbench ${name}-bench)
    set_property(TARGET fxbench APPEND PROPERTY FX_BENCH_PROGRAMS ${name})
  endif()
endfunction()

# The live runner's own sources: each program compiles them with its configuration.
set(FX_LIVE_SOURCES ${FXHOST_DIR}/tools/live/runner.cpp ${FXHOST_DIR}/tools/live/swap.cpp ${FXHOST_DIR}/tools/live/effect.cpp ${FXHOST_DIR}/tools/live/effecttracks.cpp
  ${FXHOST_DIR}/tools/live/spawn.cpp
  ${FXHOST_DIR}/tools/live/keys.cpp ${FXHOST_DIR}/tools/live/studio.cpp ${FXHOST_DIR}/tools/live/recorder.cpp
  CACHE INTERNAL "the live runner's parts that depend on the program's configuration (the rest: fx_live)")

# fx_live_objects(VAR CONFIG): sets VAR to the object library of FX_LIVE_SOURCES for CONFIG,
# made at its first use and shared by every live runner and test of that configuration.
function(fx_live_objects var config)
  fx_config_key(key "${config}")
  set(target fx_live_${key})
  if(NOT TARGET ${target})
    add_library(${target} OBJECT ${FX_LIVE_SOURCES})
    target_include_directories(${target} PRIVATE ${FXHOST_DIR}/host ${FXHOST_DIR}/tools ${FXHOST_DIR}/tools/live)
    target_include_directories(${target} SYSTEM PRIVATE ${FX_STB_DIR})
    target_compile_definitions(${target} PRIVATE ${config})
    target_link_libraries(${target} PRIVATE platform_api fx_live fx_image fx_crash)
  endif()
  set(${var} ${target} PARENT_SCOPE)
endfunction()

# fx_live_effect(VAR CONFIG): sets VAR to the program an effect's module runs in for a host
# of CONFIG (fxlive-effect-WxHxD), made at its first use and shared by every live runner and
# test of that configuration.
function(fx_live_effect var config)
  fx_config_key(key "${config}")
  set(target fxlive-effect-${key})
  if(NOT TARGET ${target})
    add_executable(${target} ${FXHOST_DIR}/tools/live/serve.cpp ${FXHOST_DIR}/host/palette.cpp
      ${FXHOST_DIR}/platform/null/null.cpp $<TARGET_OBJECTS:platform_core>)
    target_include_directories(${target} PRIVATE ${FXHOST_DIR}/host ${FXHOST_DIR}/platform ${FXHOST_DIR}/tools/live)
    target_compile_definitions(${target} PRIVATE ${config})
    target_link_libraries(${target} PRIVATE platform_api fx_crash ${CMAKE_DL_LIBS})
    set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
    fx_output(${target})
  endif()
  set(${var} ${target} PARENT_SCOPE)
endfunction()

# The live runner of a program: its host in an SDL2 window, the effect in a module
# (<name>-effect.so) that the runner rebuilds with this build and swaps in on save.
function(fx_add_live_runner name)
  add_library(${name}-effect MODULE ${P_SOURCES} ${fx_music_sources} ${FXHOST_DIR}/tools/live/module.cpp)
  target_include_directories(${name}-effect PRIVATE ${FXHOST_DIR}/host)
  if(P_MUSIC)
    fx_music_includes(${name}-effect)
  endif()
  target_compile_definitions(${name}-effect PRIVATE ${fx_config})
  fx_live_module_options(${name}-effect)
  target_link_libraries(${name}-effect PRIVATE platform_api)
  # A warning in an effect being written is said, and never stops the swap.
  target_compile_options(${name}-effect PRIVATE -Wno-error)
  # The module's own names stay its own; the host's calls it makes come from the runner.
  target_link_options(${name}-effect PRIVATE -Wl,-Bsymbolic)
  target_link_libraries(${name}-effect PRIVATE ${FX_LIVE_MODULE_LIBRARIES})
  set_target_properties(${name}-effect PROPERTIES PREFIX "")
  fx_output(${name}-effect)

  # The folders to watch; and since C++17 <math.h> brings <cmath>'s special functions, most
  # of the time a small effect's source takes to build (and every save rebuilds one), so
  # where the effect includes it (fxeffect.h does), it is compiled once, ahead. (Loading it
  # costs more than it saves elsewhere.)
  set(watch)
  set(folders)
  set(precompiled FALSE)
  set(music "")
  set(loops false)
  if(P_LOOP)
    set(loops true)
  endif()
  if(P_MUSIC)
    # (A module's folder is watched, not its rendering's: a save of it builds, which renders it.)
    get_filename_component(music "${P_MUSIC}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    get_filename_component(folder "${fx_music_given}" DIRECTORY)
    list(APPEND folders ${folder})
    string(APPEND watch "    \"${folder}\",\n")
  endif()
  # (The tracks file is read again by the runner itself when saved: no build.)
  foreach(source ${P_SOURCES})
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    get_filename_component(folder ${path} DIRECTORY)
    if(NOT folder IN_LIST folders)
      list(APPEND folders ${folder})
      string(APPEND watch "    \"${folder}\",\n")
    endif()
    file(STRINGS ${path} math REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](math\\.h|cmath|fxeffect\\.h)[>\"]")
    if(math AND NOT precompiled)
      target_precompile_headers(${name}-effect PRIVATE <math.h>)
      set(precompiled TRUE)
    endif()
  endforeach()
  # Ninja is asked directly, without CMake's start-up in front of it: every save waits for it.
  if(CMAKE_GENERATOR STREQUAL "Ninja")
    set(build "\"${CMAKE_MAKE_PROGRAM}\", \"-C\", \"${CMAKE_BINARY_DIR}\", \"${name}-effect\"")
  else()
    set(build "\"${CMAKE_COMMAND}\", \"--build\", \"${CMAKE_BINARY_DIR}\", \"--target\", \"${name}-effect\"")
  endif()
  # The effect's own process: a fresh program that loads the module, with the palette and
  # the platform's calls (on the null back-end: no screen) for the module to call.
  fx_live_effect(effect "${fx_config}")
  fx_host_objects(host "${fx_config}")
  fx_live_objects(live "${fx_config}")
  fx_title_source(title "${P_TITLE} - fxhost live")
  add_executable(${name}-live ${FXHOST_DIR}/tools/live/main.cpp $<TARGET_OBJECTS:${live}> $<TARGET_OBJECTS:${host}>
    ${FX_NO_MUSIC_SOURCES} ${title})
  fx_output(${name}-live)
  target_include_directories(${name}-live PRIVATE ${FXHOST_DIR}/host ${FXHOST_DIR}/tools ${FXHOST_DIR}/tools/live)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/live/${name}/live_settings.h CONTENT
"// Made by the build: where ${name}-live finds its effect and how it rebuilds it.
static const char* const kLiveName = \"${name}\";
static const char* const kLiveModule = \"$<TARGET_FILE:${name}-effect>\";
static const char* const kLiveEffect = \"$<TARGET_FILE:${effect}>\";
static const char* const kLiveConfig = \"${CMAKE_BINARY_DIR}/live/${name}/configuration.txt\";
static const char* const kLiveMusic = \"${music}\";
static const bool kLiveLoops = ${loops};
static const char* const kLiveTracks = \"${fx_sync_file}\";
static const char* const kLiveRows = \"${fx_module_rows}\";
static const char* const kLiveBuild[] = {${build}};
static const char* const kLiveWatch[] = {
${watch}};
")
  # The configuration as last configured: after a build, the runner compares it with its own.
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/live/${name}/configuration.txt CONTENT "${P_WIDTH} ${P_HEIGHT} ${P_DEPTH}\n")
  target_include_directories(${name}-live PRIVATE ${CMAKE_BINARY_DIR}/live/${name})
  target_compile_definitions(${name}-live PRIVATE ${fx_config})
  # fx_live plays music through the wave output of the back-end, which comes after it.
  target_link_libraries(${name}-live PRIVATE fx_live fx_image fx_crash platform_sdl ${CMAKE_DL_LIBS})
  set_target_properties(${name}-live PROPERTIES ENABLE_EXPORTS ON)
  add_dependencies(${name}-live ${name}-effect ${effect})
endfunction()
