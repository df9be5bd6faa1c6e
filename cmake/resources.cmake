# The resource archive: one ZIP file that holds the files under resources/, by their paths there, and
# those that the build generates. A program finds it under its own name with ".dat" added.

set(STELVARIN_RESOURCE_ARCHIVE "${PROJECT_BINARY_DIR}/resources/archive.zip")

# stelvarin_resource(<member> <file>)
# Packs <file> as <member>. Call it in the folder whose custom command makes the file.
function(stelvarin_resource member file)
  string(MAKE_C_IDENTIFIER "resource_${member}" target)
  add_custom_target(${target} DEPENDS "${file}")
  set_property(GLOBAL APPEND PROPERTY STELVARIN_RESOURCE_PAIRS "${member}" "${file}")
  set_property(GLOBAL APPEND PROPERTY STELVARIN_RESOURCE_DEPENDS ${target} "${file}")
endfunction()

# stelvarin_use_resources(<program>)
# Puts the archive beside a program or a test program that opens resources.
function(stelvarin_use_resources program)
  add_dependencies(${program} resource_archive)
  file(MAKE_DIRECTORY "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
  file(RELATIVE_PATH archive "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}" "${STELVARIN_RESOURCE_ARCHIVE}")
  file(CREATE_LINK "${archive}" "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${program}.dat" SYMBOLIC)
endfunction()

function(stelvarin_add_resource_archive)
  get_property(pairs GLOBAL PROPERTY STELVARIN_RESOURCE_PAIRS)
  get_property(depends GLOBAL PROPERTY STELVARIN_RESOURCE_DEPENDS)

  set(folder "${PROJECT_SOURCE_DIR}/resources")
  file(GLOB_RECURSE members CONFIGURE_DEPENDS RELATIVE "${folder}" "${folder}/*")
  list(FILTER members EXCLUDE REGEX "^texts/|^help/|CMakeLists\\.txt$")
  foreach(member IN LISTS members)
    list(APPEND pairs "${member}" "${folder}/${member}")
    list(APPEND depends "${folder}/${member}")
  endforeach()

  set(packer "${PROJECT_SOURCE_DIR}/tools/pack_resources")
  add_custom_command(OUTPUT "${STELVARIN_RESOURCE_ARCHIVE}"
    COMMAND "${packer}" "${STELVARIN_RESOURCE_ARCHIVE}" ${pairs}
    DEPENDS "${packer}" ${depends}
    COMMENT "Packing the resource archive" VERBATIM)
  add_custom_target(resource_archive ALL DEPENDS "${STELVARIN_RESOURCE_ARCHIVE}")
endfunction()

# Once every folder has named its resources.
cmake_language(DEFER CALL stelvarin_add_resource_archive)
