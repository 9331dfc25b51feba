# Run by `cmake --install` (and so by cpack): builds cmake/shared, the part every effect folder
# shares, from this tree (FXHOST_SOURCE) in FXHOST_SHARED_PART, and installs it in
# lib/fxhost/shared with its paths taken from where its file is, so that the installation (the
# Debian package) can be anywhere. An installed fxhost hands it to each folder's build.
file(LOCK ${FXHOST_SHARED_PART}.lock GUARD PROCESS)
set(log ${FXHOST_SHARED_PART}.log)
message(STATUS "Building the part every effect folder shares (its output: ${log})")
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${FXHOST_SOURCE}/cmake/shared -B ${FXHOST_SHARED_PART} -G ${FXHOST_GENERATOR}
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=${FXHOST_COMPILER}
    "-DCMAKE_CXX_COMPILER_LAUNCHER=${FXHOST_LAUNCHER}"
  COMMAND_ERROR_IS_FATAL ANY OUTPUT_FILE ${log} ERROR_FILE ${log})
cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${FXHOST_SHARED_PART} --parallel ${cores}
  RESULT_VARIABLE failed OUTPUT_FILE ${log} ERROR_FILE ${log})
if(failed)
  message(FATAL_ERROR "the part every effect folder shares did not build: ${log}")
endif()

# Every file the build's export names, in the same place under lib/fxhost/shared; the export
# itself with the build's folder and the tree's replaced by the installation's.
file(READ ${FXHOST_SHARED_PART}/fxhost-shared.cmake export)
string(REGEX MATCHALL "${FXHOST_SHARED_PART}/[^\";]+" files "${export}")
list(REMOVE_DUPLICATES files)
set(destination ${CMAKE_INSTALL_PREFIX}/lib/fxhost/shared)
foreach(file ${files})
  file(RELATIVE_PATH relative ${FXHOST_SHARED_PART} ${file})
  get_filename_component(folder ${relative} DIRECTORY)
  file(INSTALL ${file} DESTINATION ${destination}/${folder} USE_SOURCE_PERMISSIONS)
endforeach()
# (A path is replaced where it starts one of the export's paths: the build's own object paths
# hold the tree's path inside them.)
foreach(pair "FXHOST_SHARED_PART;fxhost_shared" "FXHOST_SOURCE;fxhost_home")
  list(GET pair 0 path)
  list(GET pair 1 variable)
  string(REGEX REPLACE "([][+.*()^$?|\\])" "\\\\\\1" path "${${path}}")
  string(REGEX REPLACE "([\";])${path}/" "\\1\${${variable}}/" export "${export}")
endforeach()
file(WRITE ${FXHOST_SHARED_PART}/installed/fxhost-shared.cmake
"# The part every effect folder shares, as installed with fxhost.
get_filename_component(fxhost_shared \"\${CMAKE_CURRENT_LIST_DIR}\" ABSOLUTE)
get_filename_component(fxhost_home \"\${CMAKE_CURRENT_LIST_DIR}/../../../share/fxhost\" ABSOLUTE)
${export}")
file(INSTALL ${FXHOST_SHARED_PART}/installed/fxhost-shared.cmake DESTINATION ${destination})
