# Programs on our own platform layer. Each program's host and effect are built once
# into <name>_core; the program links it with one back-end, and the tests, the
# capture tool and the benchmarks link it with the headless one.
function(fx_add_program name)
  cmake_parse_arguments(P "TEST_ONLY" "WIDTH;HEIGHT;DEPTH" "SOURCES" ${ARGN})
  add_library(${name}_core STATIC ${FX_HOST_SOURCES} ${P_SOURCES})
  target_include_directories(${name}_core PUBLIC ${CMAKE_SOURCE_DIR}/host)
  target_compile_definitions(${name}_core PUBLIC
    FX_CONFIG_WIDTH=${P_WIDTH} FX_CONFIG_HEIGHT=${P_HEIGHT} FX_CONFIG_DEPTH=${P_DEPTH})
  target_link_libraries(${name}_core PUBLIC platform_api)
  if(P_TEST_ONLY)
    return()
  endif()
  add_executable(${name} ${CMAKE_SOURCE_DIR}/platform/main.cpp)
  target_link_libraries(${name} PRIVATE ${name}_core ${FX_PROGRAM_BACKEND})

  # The same program on the headless back-end: pictures, soak runs and frame benchmarks.
  add_executable(${name}-capture ${CMAKE_SOURCE_DIR}/tools/capture.cpp ${CMAKE_SOURCE_DIR}/tools/image.cpp)
  target_link_libraries(${name}-capture PRIVATE ${name}_core platform_headless PNG::PNG GIF::GIF)
  add_executable(${name}-soak ${CMAKE_SOURCE_DIR}/tools/soak.cpp)
  target_link_libraries(${name}-soak PRIVATE ${name}_core platform_headless)
  if(TARGET benchmark::benchmark)
    add_library(${name}-bench MODULE ${CMAKE_SOURCE_DIR}/bench/program.cpp)
    target_link_libraries(${name}-bench PRIVATE ${name}_core platform_headless)
    set_target_properties(${name}-bench PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin
      CXX_VISIBILITY_PRESET hidden)
    target_link_options(${name}-bench PRIVATE -Wl,-Bsymbolic -Wl,--exclude-libs,ALL)
    target_include_directories(${name}-bench PRIVATE ${CMAKE_SOURCE_DIR}/bench)
    add_dependencies(fxbench ${name}-bench)
  endif()
endfunction()
