# find_package(fxhost): fx_add_program and the platform layer, from the fxhost tree
# this file sits in (a clone's cmake/ or an installation's share/fxhost/cmake/).
include(${CMAKE_CURRENT_LIST_DIR}/fxhost.cmake)
set(fxhost_FOUND TRUE)
