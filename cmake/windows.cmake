# The shipped build: real Win32 and DirectDraw 7 headers and libraries (MinGW-w64).
set(FX_WINDOWS_LIBRARIES ddraw dxguid winmm gdi32 user32 CACHE INTERNAL "")
# Whole and alone (no DLL beyond Windows' own), and stripped where it is released.
set(FX_WINDOWS_LINK_OPTIONS -static -static-libgcc -static-libstdc++ $<$<CONFIG:Release,MinSizeRel>:-s> CACHE INTERNAL "")

function(fx_host_objects_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

function(fx_platform_program name)
  # Kept for the tree's arithmetic probe, which builds a program's sources again.
  set_property(GLOBAL PROPERTY FX_SOURCES_${name} ${P_SOURCES})
  set_property(GLOBAL PROPERTY FX_CONFIG_${name} ${fx_config})
  fx_host_objects(host "${fx_config}")
  add_executable(${name} WIN32 $<TARGET_OBJECTS:${host}> ${fx_music_sources} ${P_SOURCES})
  target_include_directories(${name} PRIVATE ${FXHOST_DIR}/host)
  if(P_MUSIC)
    fx_music_includes(${name})
  endif()
  target_compile_definitions(${name} PRIVATE ${fx_config})
  target_compile_options(${name} PRIVATE -Wall -Wextra)
  target_link_libraries(${name} PRIVATE ${FX_WINDOWS_LIBRARIES})
  target_link_options(${name} PRIVATE -mwindows ${FX_WINDOWS_LINK_OPTIONS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
endfunction()
