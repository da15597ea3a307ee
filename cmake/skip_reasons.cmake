# Run by ctest after its tests (CTEST_CUSTOM_POST_TEST): ctest names the
# tests it skipped but not why, so this prints each skipped test with the
# reason its GTEST_SKIP() gave, as note_skips.sh noted them during the run.
#
#   cmake -DNOTES=<build>/Testing/Temporary/skipped.txt -P skip_reasons.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT EXISTS "${NOTES}")
  return()
endif()
file(STRINGS "${NOTES}" notes)
list(SORT notes)
list(JOIN notes "\n  " text)
if(NOT text STREQUAL "")
  message("Why the skipped tests did not run:\n  ${text}\n")
endif()
