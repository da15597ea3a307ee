# The tests of the Windows build that run under wine (.ci/extra/windows.sh):
# the formula language's, among them native code against the interpreter,
# which holds the code generator to the Windows x64 calling convention.
# GoogleTest is built from Debian's own sources (the googletest package),
# since no package has it for mingw.
enable_testing()
set(TESSERA_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH
    "GoogleTest's sources, built for the Windows build's tests")
if(NOT EXISTS ${TESSERA_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "The Windows build's tests need GoogleTest's sources in "
                      "${TESSERA_GOOGLETEST_SOURCE} (Debian: googletest)")
endif()
if(NOT TESSERA_GALLERY)
  message(FATAL_ERROR "The Windows build's tests are the gallery's: give TESSERA_WINDOWS_DEPS")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(${TESSERA_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# Not our code: its warnings are not ours to fail on.
foreach(target gtest gtest_main gmock gmock_main)
  target_compile_options(${target} PRIVATE -w)
endforeach()

file(GLOB_RECURSE srcs CONFIGURE_DEPENDS src/language/*_test.cc tests/language/*_test.cc)
add_executable(language_tests ${srcs})
target_include_directories(language_tests PRIVATE src tests)
target_link_libraries(language_tests PRIVATE tessera_gallery_lib gtest gmock gtest_main)
target_compile_definitions(language_tests PRIVATE TESSERA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
# One test for the whole program: each start of a program under wine costs
# a good part of a second.
add_test(NAME language_tests COMMAND language_tests --gtest_brief=1)

# The Windows platform on a real file system.
add_executable(windows_platform_tests src/platform/windows_platform_test.cc)
target_link_libraries(windows_platform_tests PRIVATE tessera_base gtest gtest_main)
add_test(NAME windows_platform_tests COMMAND windows_platform_tests --gtest_brief=1)

# The unit tests of the drawing code, the site and the gallery's commands,
# on the virtual platform: the same code on this system's compiler, C
# runtime and mathematics library.
file(GLOB srcs CONFIGURE_DEPENDS src/render/*_test.cc src/site/*_test.cc src/gallery/*_test.cc)
add_executable(gallery_unit_tests ${srcs})
target_include_directories(gallery_unit_tests PRIVATE src tests)
target_link_libraries(gallery_unit_tests PRIVATE tessera_gallery_lib tessera_site_virtual gtest gmock
                      gtest_main)
# GCC 12 for mingw takes "text" + std::string in these tests for an overlapping
# copy (its bug 105329), where the Linux compiler does not.
target_compile_options(gallery_unit_tests PRIVATE -Wno-restrict)
target_compile_definitions(gallery_unit_tests PRIVATE
  TESSERA_REFERENCE_DIR="${CMAKE_SOURCE_DIR}/../shared/reference")
add_test(NAME gallery_unit_tests COMMAND gallery_unit_tests --gtest_brief=1)

# Holds a directory's lock for the end-to-end tests under wine (Linux
# programs that start the Windows build's).
add_executable(hold_lock tests/wine/hold_lock.cc)
target_link_libraries(hold_lock PRIVATE tessera_base)

# The Mandelbrot benchmark's picture timed by the clock alone (Google
# Benchmark has no build for Windows), beside the Linux build's.
add_executable(tessera-mandelbrot-timing bench/mandelbrot_timing.cc)
target_link_libraries(tessera-mandelbrot-timing PRIVATE tessera_render)
