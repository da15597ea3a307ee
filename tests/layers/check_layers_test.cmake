# The layer check on small trees of its own: an include that points the
# wrong way fails it, naming the file; includes that follow the table pass.
# Run as: cmake -DCHECK=<check_layers.cmake> -DWORK_DIR=<scratch> -P this file
cmake_minimum_required(VERSION 3.25)

set(failed "")

# One tree holding `file` (a path under the tree) with the line `include`;
# the check must pass (expected "") or fail with a message holding `expected`.
function(check_case name file include expected)
  set(root ${WORK_DIR}/layer_check/${name})
  file(REMOVE_RECURSE ${root})
  file(WRITE ${root}/src/platform/platform.h "#pragma once\n")
  file(WRITE ${root}/${file} "${include}\nint x;\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${root} -P ${CHECK}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "[ \n]+" " " err "${err}")
  if(expected STREQUAL "")
    if(NOT rc EQUAL 0)
      string(APPEND failed "${name}: the check failed: ${err}\n")
    endif()
  elseif(rc EQUAL 0)
    string(APPEND failed "${name}: the check passed\n")
  else()
    string(FIND "${err}" "${expected}" at)
    if(at EQUAL -1)
      string(APPEND failed "${name}: no \"${expected}\" in: ${err}\n")
    endif()
  endif()
  set(failed "${failed}" PARENT_SCOPE)
endfunction()

check_case(formula_uses_base src/formula/scan.cc "#include \"platform/platform.h\"" "")
check_case(run_uses_every_layer src/run/run.cc
           "#include \"maintenance/a.h\"\n#include \"reports/b.h\"\n#include \"formfiles/c.h\"" "")
check_case(formula_includes_run src/formula/scan.cc "#include \"run/run_context.h\""
           "src/formula/scan.cc: src/formula/ may not include run/")
check_case(formfiles_includes_reports src/formfiles/table.h "#include \"reports/run_log.h\""
           "src/formfiles/table.h: src/formfiles/ may not include reports/")
check_case(maintenance_includes_reports src/maintenance/sort.cc "#include \"reports/run_log.h\""
           "src/maintenance/ may not include reports/")
check_case(tessera_includes_the_gallery src/run/main.cc "#include \"language/parser.h\""
           "src/run/ may not include language/")
check_case(gallery_side_includes_run src/site/pages.cc "#include \"run/run_context.h\""
           "src/site/ may not include run/")
check_case(render_includes_gallery src/render/draw.cc "#include \"gallery/command.h\""
           "src/render/ may not include gallery/")
check_case(test_beside_the_code_uses_the_program src/reports/log_test.cc
           "#include \"run/run_context.h\"\n#include \"support/test_support.h\"" "")
check_case(gallery_test_includes_tessera tests/site/site_test.cc "#include \"run/run_context.h\""
           "tests/site/ may not include run/")
check_case(folder_not_in_the_table src/extras/x.cc "" "src/extras/ is not in the layer table")

if(failed)
  message(FATAL_ERROR "${failed}")
endif()
