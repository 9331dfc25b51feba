# Programs as web pages: the same host and effect sources on our platform layer with
# the WebAssembly back-end, compiled by Emscripten. Each program is PROGRAM.html with
# its .js and .wasm: static files any server can host.
set(FX_BACKEND web CACHE STRING "Back-end of the programs: web, the only one here" FORCE)
# WebAssembly SIMD (every current browser has it) converts four pixels at a time, and
# bulk memory makes the frame's block copies the browser's own.
set(FX_WEB_COMPILE_OPTIONS -msimd128 -mbulk-memory CACHE INTERNAL "")
add_subdirectory(${FXHOST_DIR}/platform ${CMAKE_BINARY_DIR}/fxhost/platform)

# ASYNCIFY lets WinMain's blocking loop yield to the browser at the flip and while
# waiting; the flip is called through an interface pointer, so indirect calls stay
# instrumented. The flip's yield is a plain import that sleeps (no promise in between),
# so it is named as one. The largest configured mode needs memory that grows.
set(FX_WEB_LINK_OPTIONS -msimd128 -mbulk-memory -sASYNCIFY -sASYNCIFY_IMPORTS=NextAnimationFrame
  -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=web
  -sMINIFY_HTML=0 --shell-file ${FXHOST_DIR}/platform/web/shell.html CACHE INTERNAL "")

# Each program is compiled once and linked twice: bin/NAME.html with its .js and .wasm, and
# share/NAME.html, one file with both inside, that plays from disk and as an attachment.
function(fx_host_objects_options target)
  target_sources(${target} PRIVATE ${FXHOST_DIR}/platform/main.cpp)
  target_link_libraries(${target} PRIVATE platform_web)
  target_compile_options(${target} PRIVATE ${FX_WEB_COMPILE_OPTIONS})
endfunction()

function(fx_platform_program name)
  fx_host_objects(host "${fx_config}")
  add_library(${name}_objects OBJECT ${fx_music_sources} ${P_SOURCES})
  set_target_properties(${name}_objects PROPERTIES FX_HOST_OBJECTS ${host})
  target_include_directories(${name}_objects PRIVATE ${FXHOST_DIR}/host)
  if(P_MUSIC)
    fx_music_includes(${name}_objects)
  endif()
  target_compile_definitions(${name}_objects PRIVATE ${fx_config})
  target_link_libraries(${name}_objects PRIVATE platform_web)
  target_compile_options(${name}_objects PRIVATE ${FX_WEB_COMPILE_OPTIONS})
  fx_web_page(${name} ${name} bin "")
  if(NOT P_TEST_ONLY)
    fx_web_page(${name}-single ${name} share -sSINGLE_FILE=1)
  endif()
endfunction()

function(fx_web_page target name folder options)
  get_target_property(host ${name}_objects FX_HOST_OBJECTS)
  add_executable(${target} $<TARGET_OBJECTS:${name}_objects> $<TARGET_OBJECTS:${host}>)
  target_link_libraries(${target} PRIVATE platform_web)
  target_link_options(${target} PRIVATE ${FX_WEB_LINK_OPTIONS} ${options})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${name} SUFFIX ".html"
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${folder} LINK_DEPENDS ${FXHOST_DIR}/platform/web/shell.html)
endfunction()
