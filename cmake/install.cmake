# Install and package: the programs, their man pages (compressed as Debian
# wants them: gzip -9n, best compression, no name or time stamp inside), the
# user manual, the changelog and the copyright file that states the licence.
# `cmake --install <build>` installs them; `cpack -G DEB` in the build
# directory makes a Debian package of the same files (prefix /usr).
#
# A further program is one more name in TESSERA_PROGRAMS, its man page one
# more line in TESSERA_MAN_PAGES (the section is the page's extension).
include(GNUInstallDirs)

# Who maintains the package: the project itself, named in packaging/maintainer
# (one line, "Name <address>") for the package's Maintainer field, the
# changelog and the copyright file alike. The address is of the reserved
# .invalid domain until the project has a mailbox of its own.
file(STRINGS ${CMAKE_SOURCE_DIR}/packaging/maintainer TESSERA_MAINTAINER LIMIT_COUNT 1)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/packaging/maintainer)

set(TESSERA_PROGRAMS tessera)
set(TESSERA_MAN_PAGES
  doc/tessera.1
)
if(TESSERA_GALLERY)
  list(APPEND TESSERA_PROGRAMS tessera-gallery)
  list(APPEND TESSERA_MAN_PAGES doc/tessera-gallery.1 doc/tessera-gallery-render.1)
endif()

if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/windows_zip.cmake)
  return()
endif()

install(TARGETS ${TESSERA_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES doc/tessera.doc DESTINATION ${CMAKE_INSTALL_DOCDIR})

find_program(TESSERA_GZIP gzip)

# Installs a file (of the source tree, or made in the build directory when
# the path is absolute) under this name in that directory, gzip -9n
# compressed when gzip is there (else as it is).
function(tessera_install_compressed source directory name)
  if(NOT IS_ABSOLUTE ${source})
    set(source ${CMAKE_SOURCE_DIR}/${source})
  endif()
  if(TESSERA_GZIP)
    set(copy ${CMAKE_BINARY_DIR}/compressed/${name})
    set(out ${copy}.gz)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
      COMMAND ${TESSERA_GZIP} -9nf ${copy}
      DEPENDS ${source}
      VERBATIM)
    string(MAKE_C_IDENTIFIER "compress_${name}" target)
    add_custom_target(${target} ALL DEPENDS ${out})
    install(FILES ${out} DESTINATION ${directory})
  else()
    install(FILES ${source} DESTINATION ${directory} RENAME ${name})
  endif()
endfunction()

foreach(page ${TESSERA_MAN_PAGES})
  get_filename_component(name ${page} NAME)
  string(REGEX REPLACE "^.*\\.([^.]+)$" "\\1" section ${name})
  tessera_install_compressed(${page} ${CMAKE_INSTALL_MANDIR}/man${section} ${name})
endforeach()
configure_file(packaging/changelog.in ${CMAKE_BINARY_DIR}/changelog @ONLY)
tessera_install_compressed(${CMAKE_BINARY_DIR}/changelog ${CMAKE_INSTALL_DOCDIR} changelog)

# The copyright file in the machine-readable form: LICENSE, each line
# indented by one blank and each empty line written " .".
file(READ ${CMAKE_SOURCE_DIR}/LICENSE TESSERA_LICENSE_TEXT)
string(STRIP "${TESSERA_LICENSE_TEXT}" TESSERA_LICENSE_TEXT)
string(REPLACE "\n\n" "\n.\n" TESSERA_LICENSE_TEXT "${TESSERA_LICENSE_TEXT}")
string(REPLACE "\n" "\n " TESSERA_LICENSE_TEXT " ${TESSERA_LICENSE_TEXT}")
configure_file(packaging/copyright.in ${CMAKE_BINARY_DIR}/copyright @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_SOURCE_DIR}/packaging/copyright.in)

if(NOT WIN32)
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME tessera)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_CONTACT "${TESSERA_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TESSERA_MAINTAINER}")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keeps a collection of Fractint formulas in order")
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "TESSERA files every formula entry of Fractint formula (.frm) and parameter\n(.par) files into a family of 79 alphabetised form files, skipping formulas\nit already holds (whatever their layout, letter case or variable names) and\ntagging each entry with its source. It writes a run log, a summary of the\ncollection, and reconstructs a source file's entries on request.")
  if(TESSERA_GALLERY)
    string(APPEND CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "\ntessera-gallery checks the collection's formulas as Fractint's successor\n(Iterated Dynamics) parses them, reports what is wrong with each one, draws\nthem and builds a browsable site of the collection's pictures.")
  endif()
  set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_STRIP_FILES ON)
  find_program(TESSERA_DPKG dpkg)
  if(TESSERA_DPKG)
    execute_process(COMMAND ${TESSERA_DPKG} --print-architecture
                    OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
  endif()
  find_program(TESSERA_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(TESSERA_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
  endif()
  include(CPack)
endif()
