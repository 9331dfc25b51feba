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
endfunction()
