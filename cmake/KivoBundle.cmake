# kivo_bundle(target SYMBOLIC_NAME name)
#
# Turns the shared-library target into a bundle the plug-in framework can
# install: hidden visibility and a version script, so that the three entry
# points named after the bundle are all it exports, the RPATH $ORIGIN (it finds its libraries beside itself), and the manifest zip
# appended after the ELF image as the last post-build step:
#   <name>/manifest.json  deflate  {"bundle.symbolic_name":"<name>","bundle.activator":true}
#   <name>/               stored, empty
# The zip is written to a file of its own first, so its offsets count from
# the archive's own first byte, then appended with cat.
#
# Nothing may rewrite or strip the file after that: stripping drops the
# archive. The bundle is linked with its final RPATH, so an install never
# edits it, and no strip step may be added for it.
find_program(KIVO_ZIP zip REQUIRED)

function(kivo_bundle target)
  cmake_parse_arguments(ARG "" "SYMBOLIC_NAME" "" ${ARGN})
  if(NOT ARG_SYMBOLIC_NAME MATCHES "^[A-Za-z0-9_]+$")
    message(FATAL_ERROR "kivo_bundle(${target}): SYMBOLIC_NAME must be a bundle name, got '${ARG_SYMBOLIC_NAME}'")
  endif()
  set(name ${ARG_SYMBOLIC_NAME})

  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    BUILD_WITH_INSTALL_RPATH ON
    INSTALL_RPATH "$ORIGIN")

  set(stage ${CMAKE_CURRENT_BINARY_DIR}/${target}_bundle)
  file(CONFIGURE OUTPUT ${stage}/exports.map CONTENT "{
  global:
    _us_create_activator_${name};
    _us_destroy_activator_${name};
    _us_set_bundle_context_instance_${name};
  local: *;
};
")
  target_link_options(${target} PRIVATE "LINKER:--version-script=${stage}/exports.map")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${stage}/exports.map)

  file(CONFIGURE OUTPUT ${stage}/${name}/manifest.json
    CONTENT "{\"bundle.symbolic_name\":\"${name}\",\"bundle.activator\":true}")

  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E rm -f manifest.zip
    COMMAND ${KIVO_ZIP} -q -X manifest.zip ${name}/manifest.json
    COMMAND ${KIVO_ZIP} -q -X -0 manifest.zip ${name}/
    COMMAND sh -c "cat manifest.zip >> \"$1\"" append $<TARGET_FILE:${target}>
    WORKING_DIRECTORY ${stage}
    COMMENT "Appending the manifest of bundle ${name} to $<TARGET_FILE_NAME:${target}>"
    VERBATIM)
endfunction()
