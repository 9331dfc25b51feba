# cmake -DFILE=PATH -P check-music.cmake: the music file's checks that fx_add_program makes
# (for a tracker module, those short of rendering it),
# for a command to make before it takes the file (one line on stderr, exit 1, when it fails).
include(${CMAKE_CURRENT_LIST_DIR}/music.cmake)
fx_is_module(module "music" "${FILE}")
if(module)
  fx_check_module("music" "${FILE}")
else()
  fx_check_music("music" "${FILE}")
endif()
