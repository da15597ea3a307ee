# The layers of src/ and which may use which: the one table that both the
# build's library graph (CMakeLists.txt) and the include check
# (check_layers.cmake) are made from. Each layer uses only layers below it.
#
#   folder        library              may include (besides itself)
set(tessera_library_platform    tessera_base)
set(tessera_uses_platform       "")
set(tessera_library_formula     tessera_formula)
set(tessera_uses_formula        "platform")
set(tessera_library_formfiles   tessera_formfiles)
set(tessera_uses_formfiles      "formula;platform")
set(tessera_library_reports     tessera_reports)
set(tessera_uses_reports        "formfiles;formula;platform")
set(tessera_library_maintenance tessera_maintenance)
set(tessera_uses_maintenance    "formfiles;formula;platform")
set(tessera_library_run         tessera_lib)
set(tessera_uses_run            "maintenance;reports;formfiles;formula;platform")
# The gallery's side: the platform, never tessera's upper layers, and nothing
# of tessera includes it.
set(tessera_library_language    tessera_language)
set(tessera_uses_language       "platform")
set(tessera_library_render      tessera_render)
set(tessera_uses_render         "language;platform")
set(tessera_library_site        tessera_site)
set(tessera_uses_site           "render;language;platform")
set(tessera_library_gallery     tessera_gallery_lib)
set(tessera_uses_gallery        "site;render;language;platform")

set(TESSERA_SIDE_LAYERS "platform;formula;formfiles;reports;maintenance;run")
set(GALLERY_SIDE_LAYERS "platform;language;render;site;gallery")

# The libraries of the layers that a folder's layer uses.
function(tessera_used_libraries folder out)
  set(libraries "")
  foreach(used ${tessera_uses_${folder}})
    list(APPEND libraries ${tessera_library_${used}})
  endforeach()
  set(${out} ${libraries} PARENT_SCOPE)
endfunction()
