# Installing fxhost. Each program compiles the host with its own configuration, and
# one installation serves the native, web and Windows toolchains alike, so the host,
# the platform layer, its back-ends, the tools and fxbench are installed as the sources
# fx_add_program builds, under share/fxhost beside the package's configuration; the
# fxhost command goes to bin. `cpack -G DEB` in the release build makes a Debian package.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
# Installing (and cpack) builds nothing of this tree: only sources, scripts and the part
# every effect folder shares, which it builds apart (install-shared.cmake).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)
set(FXHOST_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/fxhost)

install(DIRECTORY host platform tools bench DESTINATION ${FXHOST_INSTALL_DIR}
  FILES_MATCHING PATTERN "*.cpp" PATTERN "*.h" PATTERN "*.html" PATTERN "CMakeLists.txt")
install(DIRECTORY cmake/ DESTINATION ${FXHOST_INSTALL_DIR}/cmake
  FILES_MATCHING PATTERN "*.cmake" PATTERN "CMakeLists.txt" PATTERN "package.cmake" EXCLUDE PATTERN "install-shared.cmake" EXCLUDE)
write_basic_package_version_file(fxhostConfigVersion.cmake
  COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES ${PROJECT_BINARY_DIR}/fxhostConfigVersion.cmake DESTINATION ${FXHOST_INSTALL_DIR}/cmake)
install(PROGRAMS scripts/fxhost DESTINATION ${CMAKE_INSTALL_BINDIR})
# The part every effect folder shares, prebuilt for this version, so that a new folder of an
# installed fxhost compiles only its own effect.
install(CODE "
  set(FXHOST_SOURCE \"${PROJECT_SOURCE_DIR}\")
  set(FXHOST_SHARED_PART \"${PROJECT_BINARY_DIR}/shared-part\")
  set(FXHOST_GENERATOR \"${CMAKE_GENERATOR}\")
  set(FXHOST_COMPILER \"${CMAKE_CXX_COMPILER}\")
  set(FXHOST_LAUNCHER \"${CMAKE_CXX_COMPILER_LAUNCHER}\")
  include(\"${PROJECT_SOURCE_DIR}/cmake/install-shared.cmake\")")
# The commands (one file each) and what they share, as folders: a new command is one file.
install(DIRECTORY scripts/libexec scripts/lib DESTINATION ${FXHOST_INSTALL_DIR}/scripts USE_SOURCE_PERMISSIONS)
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
# The manual: the effect's contract with its examples, the README, and fxhost(1).
install(FILES README.md docs/effects.md docs/examples.png docs/pulse.png DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY docs/examples DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES docs/fxhost.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME fxhost)
set(CPACK_PACKAGE_VENDOR "the fxhost authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tiny host for fullscreen pixel effects (Win32 and DirectDraw 7 API)")
set(CPACK_PACKAGE_DESCRIPTION
  "Write an effect in one C++ file and run it in a window, live (rebuilt on save), as\n pictures and video, as a web page or as a Windows program: fxhost new NAME.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# (The shared part is built for the machine's own architecture.)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "the fxhost authors <fxhost@invalid>")
# What fx_add_program builds with (libopenmpt and libvorbis: a tracker module as MUSIC, rendered
# at configure); the rest is for running, benchmarks and pages.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "cmake (>= 3.25), g++ (>= 4:12), binutils, make | ninja-build, pkg-config, libsdl2-dev, libpng-dev, libgif-dev, libavcodec-dev, libavformat-dev, libavfilter-dev, libavutil-dev, libswresample-dev, libswscale-dev, libstb-dev, libopenmpt-dev, libvorbis-dev")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ninja-build, libbenchmark-dev, xvfb, xdotool, x11-utils, imagemagick, ffmpeg")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "emscripten, nodejs, g++-mingw-w64-i686, g++-mingw-w64-x86-64")
include(CPack)
