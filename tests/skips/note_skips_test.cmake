# The launcher of the test programs on programs that print as GoogleTest
# does: their output and exit code pass through unchanged, and a skipped
# test is noted with its reason (also one of several lines, or none).
# Run as: cmake -DLAUNCHER=<note_skips.sh> -DWORK_DIR=<scratch> -P this file
cmake_minimum_required(VERSION 3.25)

set(dir ${WORK_DIR}/note_skips)
file(REMOVE_RECURSE ${dir})
file(MAKE_DIRECTORY ${dir})
set(notes ${dir}/skipped.txt)
set(failed "")

# Runs a program that prints `output` and ends with `code` through the
# launcher; its output and exit code must come back as they were.
function(launch name output code)
  file(WRITE ${dir}/${name}.out "${output}")
  execute_process(COMMAND /bin/sh ${LAUNCHER} ${notes} /bin/sh -c "cat '${dir}/${name}.out'; exit ${code}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out)
  if(NOT rc EQUAL code OR NOT out STREQUAL output)
    string(APPEND failed "${name}: exit code ${rc} and output:\n${out}\n")
  endif()
  set(failed "${failed}" PARENT_SCOPE)
endfunction()

launch(passed "[ RUN      ] A.Passes\n[       OK ] A.Passes (0 ms)\n" 0)
launch(failed "[ RUN      ] A.Fails\nx.cc:3: Failure\n[  FAILED  ] A.Fails (1 ms)\n" 1)
launch(skipped "[ RUN      ] B.Skips\nb.cc:9: Skipped\nno corpus\n[  SKIPPED ] B.Skips (0 ms)\n\
[  SKIPPED ] 1 test, listed below:\n[  SKIPPED ] B.Skips\n" 0)
launch(two_lines
  "[ RUN      ] C.Skips\nc.cc:1: Skipped\nWindows only:\nnot here\n[  SKIPPED ] C.Skips (2 ms)\n" 0)
launch(no_reason "[ RUN      ] D.Skips\nd.cc:4: Skipped\n\n[  SKIPPED ] D.Skips (0 ms)\n" 0)

file(READ ${notes} noted)
set(expected "B.Skips: no corpus\nC.Skips: Windows only: not here\nD.Skips: (no reason given)\n")
if(NOT noted STREQUAL expected)
  string(APPEND failed "noted:\n${noted}\nexpected:\n${expected}")
endif()
if(NOT failed STREQUAL "")
  message(FATAL_ERROR "${failed}")
endif()
