# Which folder of src/ may include which (the table is in layers.cmake):
# each layer uses only the layers below it. Run by the build (cmake -DSOURCE_DIR=... -DSTAMP=... -P this
# file); an include that points the wrong way fails it, naming the file and
# the line. Only includes of the form "folder/file.h" are looked at.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/layers.cmake)

# Tests, fuzz targets and benchmarks beside the code, and those under tests/,
# may also use the test helpers (tests/support) and every layer of their
# side: for tessera's side the whole program, for the gallery's its own
# side. tests/support serves both.
set(tessera_side ${TESSERA_SIDE_LAYERS})
set(gallery_side ${GALLERY_SIDE_LAYERS})

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check_layers.cmake: SOURCE_DIR is not set")
endif()

set(failures "")

# Adds a failure for every include of `path` into a folder not in `may`.
function(check_includes path what)
  set(may ${ARGN})
  file(RELATIVE_PATH shown ${SOURCE_DIR} ${path})
  file(STRINGS ${path} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
  foreach(line ${lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"/]+)/.*" "\\1" used "${line}")
    if(NOT used IN_LIST may)
      string(APPEND failures "${shown}: ${what} may not include ${used}/ (${line})\n")
    endif()
  endforeach()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

file(GLOB folders RELATIVE ${SOURCE_DIR}/src ${SOURCE_DIR}/src/*)
foreach(folder ${folders})
  if(NOT IS_DIRECTORY ${SOURCE_DIR}/src/${folder})
    continue()
  endif()
  if(NOT DEFINED tessera_uses_${folder})
    string(APPEND failures "src/${folder}/ is not in the layer table of cmake/layers.cmake\n")
    continue()
  endif()
  if(folder IN_LIST gallery_side)
    set(test_may ${gallery_side} support)
  else()
    set(test_may ${tessera_side} support)
  endif()
  file(GLOB_RECURSE files ${SOURCE_DIR}/src/${folder}/*.h ${SOURCE_DIR}/src/${folder}/*.cc)
  foreach(path ${files})
    get_filename_component(name ${path} NAME)
    if(name MATCHES "(_test|_fuzz|_perftest)\\.cc$|_test_support\\.h$")
      check_includes(${path} "a test in src/${folder}/" ${test_may})
    else()
      check_includes(${path} "src/${folder}/" ${folder} ${tessera_uses_${folder}})
    endif()
  endforeach()
endforeach()

file(GLOB test_folders RELATIVE ${SOURCE_DIR}/tests ${SOURCE_DIR}/tests/*)
foreach(folder ${test_folders})
  if(NOT IS_DIRECTORY ${SOURCE_DIR}/tests/${folder})
    continue()
  endif()
  if(folder STREQUAL "support")
    set(may ${tessera_side} ${gallery_side} support)
  elseif(folder IN_LIST gallery_side)
    set(may ${gallery_side} support)
  else()
    set(may ${tessera_side} support ${folder})
  endif()
  file(GLOB_RECURSE files ${SOURCE_DIR}/tests/${folder}/*.h ${SOURCE_DIR}/tests/${folder}/*.cc)
  foreach(path ${files})
    check_includes(${path} "tests/${folder}/" ${may})
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "Includes against the direction of the layers:\n${failures}")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
