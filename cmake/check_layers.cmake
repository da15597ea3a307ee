# Which folder of src/ may include which: each layer uses only the layers
# below it. Run by the build (cmake -DSOURCE_DIR=... -DSTAMP=... -P this
# file); any include that points the wrong way fails it, naming the file and
# the line.
#
#   folder        may include (besides itself)
set(allowed_platform    "")
set(allowed_formula     "platform")
set(allowed_formfiles   "formula;platform")
set(allowed_reports     "formfiles;formula;platform")
set(allowed_maintenance "formfiles;formula;platform")
set(allowed_run         "maintenance;reports;formfiles;formula;platform")
# The gallery's side: the platform, never tessera's upper layers.
set(allowed_language    "platform")
set(allowed_render      "language;platform")
set(allowed_site        "render;language;platform")
set(allowed_gallery     "site;render;language;platform")

# A test, fuzz target or benchmark beside the code may also use the test
# helpers (tests/support) and the layers its test program links: for
# tessera's side the whole program, for the gallery's its own side.
set(tessera_side "platform;formula;formfiles;reports;maintenance;run")
set(gallery_side "platform;language;render;site;gallery")

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check_layers.cmake: SOURCE_DIR is not set")
endif()

set(failures "")
file(GLOB folders RELATIVE ${SOURCE_DIR}/src ${SOURCE_DIR}/src/*)
foreach(folder ${folders})
  if(NOT IS_DIRECTORY ${SOURCE_DIR}/src/${folder})
    continue()
  endif()
  if(NOT DEFINED allowed_${folder})
    string(APPEND failures "src/${folder}/ is not in the layer table of cmake/check_layers.cmake\n")
    continue()
  endif()
  if(folder IN_LIST gallery_side)
    set(test_allowed ${gallery_side} support)
  else()
    set(test_allowed ${tessera_side} support)
  endif()
  file(GLOB_RECURSE files ${SOURCE_DIR}/src/${folder}/*.h ${SOURCE_DIR}/src/${folder}/*.cc)
  foreach(path ${files})
    file(RELATIVE_PATH shown ${SOURCE_DIR} ${path})
    get_filename_component(name ${path} NAME)
    if(name MATCHES "(_test|_fuzz|_perftest)\\.cc$|_test_support\\.h$")
      set(may ${test_allowed})
    else()
      set(may ${folder} ${allowed_${folder}})
    endif()
    file(STRINGS ${path} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"/]+)/.*" "\\1" used "${line}")
      if(NOT used IN_LIST may)
        string(APPEND failures "${shown}: ${folder}/ may not include ${used}/ (${line})\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "Includes against the direction of the layers:\n${failures}")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
