# The Windows zip: `cpack` in the Windows build makes
# tessera-VERSION-windows-x86_64.zip, one folder of that name holding the
# programs (linked statically: no DLL beside them), the manual tessera.doc,
# each man page as plain text (NAME.1.txt), README.md and LICENSE.txt, the
# texts with CR LF line ends. Included by install.cmake, which has listed
# the programs and man pages.
find_program(TESSERA_GROFF groff)
if(NOT TESSERA_GROFF)
  message(STATUS "groff not found (Debian: groff-base): the Windows zip holds the man pages "
                 "as troff source")
endif()

set(texts)
# Makes ${name} in the build directory from a file of the source tree.
function(tessera_windows_text source name as_man_page)
  set(out ${CMAKE_BINARY_DIR}/windows-texts/${name})
  set(groff "")
  if(as_man_page AND TESSERA_GROFF)
    set(groff -DGROFF=${TESSERA_GROFF})
  endif()
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_SOURCE_DIR}/${source} -DOUT=${out} ${groff}
            -P ${CMAKE_SOURCE_DIR}/cmake/text_for_windows.cmake
    DEPENDS ${CMAKE_SOURCE_DIR}/${source} ${CMAKE_SOURCE_DIR}/cmake/text_for_windows.cmake
    VERBATIM)
  set(texts ${texts} ${out} PARENT_SCOPE)
endfunction()

foreach(page ${TESSERA_MAN_PAGES})
  get_filename_component(name ${page} NAME)
  if(TESSERA_GROFF)
    tessera_windows_text(${page} ${name}.txt TRUE)
  else()
    tessera_windows_text(${page} ${name} FALSE)
  endif()
endforeach()
tessera_windows_text(doc/tessera.doc tessera.doc FALSE)
tessera_windows_text(README.md README.md FALSE)
tessera_windows_text(LICENSE LICENSE.txt FALSE)
add_custom_target(tessera_windows_texts ALL DEPENDS ${texts})

install(TARGETS ${TESSERA_PROGRAMS} RUNTIME DESTINATION .)
install(FILES ${texts} DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME tessera)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME tessera-${PROJECT_VERSION}-windows-x86_64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
