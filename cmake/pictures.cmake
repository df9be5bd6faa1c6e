# Pictures are kept as sources and rendered by the build; tools/pictures/README.md says how.

set(STELVARIN_PICTURE_TOOL "${PROJECT_SOURCE_DIR}/tools/pictures/render")
set(STELVARIN_PICTURE_DEPENDS "${STELVARIN_PICTURE_TOOL}" "${PROJECT_SOURCE_DIR}/tools/pictures/svg.py")

# Scripts may import helper modules from their own folder: a CMakeLists.txt that has them names
# them in STELVARIN_PICTURE_HELPERS (absolute paths) before these calls, so that changing one
# renders its users again.

# stelvarin_pictures(<library> <group> [sources...])
# Builds the sources in the current folder's pictures/ into the library, as "pictures/<group>.h".
# Named sources (in pictures/) make the group of those alone, so that one folder can have several.
function(stelvarin_pictures library group)
  if(ARGN)
    list(TRANSFORM ARGN PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/pictures/" OUTPUT_VARIABLE sources)
  else()
    file(GLOB sources CONFIGURE_DEPENDS pictures/*.svg pictures/*.py)
  endif()
  set(folder "${STELVARIN_GENERATED_DIR}/pictures/${group}")
  add_custom_command(OUTPUT "${folder}.cpp" "${folder}.h"
    COMMAND "${STELVARIN_PICTURE_TOOL}" --embed "${folder}" ${sources}
    DEPENDS ${STELVARIN_PICTURE_DEPENDS} ${STELVARIN_PICTURE_HELPERS} ${sources}
    COMMENT "Rendering the pictures of ${group}" VERBATIM)
  get_target_property(archive ${library} STELVARIN_ARCHIVE)
  if(archive)
    set(library ${archive})
  endif()
  target_sources(${library} PRIVATE "${folder}.cpp" "${folder}.h")
endfunction()

# stelvarin_picture_resources(<source> [names...])
# Packs <name>.png into the resource archive for each picture that a script draws, or for an SVG.
function(stelvarin_picture_resources source)
  cmake_path(ABSOLUTE_PATH source)
  set(names ${ARGN})
  if(NOT names)
    cmake_path(GET source STEM names)
  endif()
  set(folder "${STELVARIN_GENERATED_DIR}/pictures/resources")
  list(TRANSFORM names REPLACE ".+" "${folder}/\\0.png" OUTPUT_VARIABLE files)
  add_custom_command(OUTPUT ${files}
    COMMAND "${STELVARIN_PICTURE_TOOL}" "${folder}" "${source}"
    DEPENDS ${STELVARIN_PICTURE_DEPENDS} ${STELVARIN_PICTURE_HELPERS} "${source}" VERBATIM)
  # One target owns the rule, so that it never runs twice at once.
  list(GET names 0 first)
  string(MAKE_C_IDENTIFIER "picture_${first}" target)
  add_custom_target(${target} DEPENDS ${files})
  foreach(name file IN ZIP_LISTS names files)
    set_property(GLOBAL APPEND PROPERTY STELVARIN_RESOURCE_PAIRS "${name}.png" "${file}")
  endforeach()
  set_property(GLOBAL APPEND PROPERTY STELVARIN_RESOURCE_DEPENDS ${target} ${files})
endfunction()
