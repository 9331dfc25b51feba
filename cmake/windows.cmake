# The shipped build: real Win32 and DirectDraw 7 headers and libraries (MinGW-w64).
function(fx_add_program name)
  cmake_parse_arguments(P "TEST_ONLY" "WIDTH;HEIGHT;DEPTH" "SOURCES" ${ARGN})
  set_property(GLOBAL PROPERTY FX_SOURCES_${name} ${P_SOURCES})
  set_property(GLOBAL PROPERTY FX_CONFIG_${name}
    FX_CONFIG_WIDTH=${P_WIDTH} FX_CONFIG_HEIGHT=${P_HEIGHT} FX_CONFIG_DEPTH=${P_DEPTH})
  add_executable(${name} WIN32 ${FX_HOST_SOURCES} ${P_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/host)
  target_compile_definitions(${name} PRIVATE
    FX_CONFIG_WIDTH=${P_WIDTH} FX_CONFIG_HEIGHT=${P_HEIGHT} FX_CONFIG_DEPTH=${P_DEPTH})
  target_link_libraries(${name} PRIVATE ddraw dxguid winmm gdi32 user32)
  target_link_options(${name} PRIVATE -mwindows -static -static-libgcc -static-libstdc++)
endfunction()

# Our own ddraw.h must agree with the real one on every result value; this object
# checks the real header's side at compile time.
add_library(fx_ddraw_results OBJECT ${CMAKE_SOURCE_DIR}/tests/ddraw_results.cpp)

# Test helper for the Wine check: switches away from the program and back.
function(fx_add_switch_helper)
  add_executable(fxswitch ${CMAKE_SOURCE_DIR}/tests/wine/switch.cpp)
  target_link_libraries(fxswitch PRIVATE user32)
  target_link_options(fxswitch PRIVATE -static -static-libgcc -static-libstdc++)
endfunction()

# Test helper for the Wine check: a console program printing the arithmetic that must
# match the native build's (frame times, the scene's levels and picture).
function(fx_add_arithmetic_probe program)
  get_property(sources GLOBAL PROPERTY FX_SOURCES_${program})
  get_property(config GLOBAL PROPERTY FX_CONFIG_${program})
  add_executable(fxarith ${CMAKE_SOURCE_DIR}/tests/arith/arith.cpp ${FX_HOST_SOURCES} ${sources})
  target_include_directories(fxarith PRIVATE ${CMAKE_SOURCE_DIR}/host ${CMAKE_SOURCE_DIR}/${program})
  target_compile_definitions(fxarith PRIVATE ${config})
  target_link_libraries(fxarith PRIVATE ddraw dxguid winmm gdi32 user32)
  target_link_options(fxarith PRIVATE -static -static-libgcc -static-libstdc++)
endfunction()
