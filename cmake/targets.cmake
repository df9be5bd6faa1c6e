# The functions with which a folder declares what it builds. Sources are the folder's *.cpp files.

set(STELVARIN_COMMON_HEADERS
  <algorithm> <array> <atomic> <bit> <chrono> <cstdint> <cstring> <deque> <functional> <list> <map>
  <memory> <optional> <set> <source_location> <span> <string> <string_view> <unordered_map>
  <utility> <variant> <vector> <unicode/unistr.h>)

# Test code is mostly assertion macros: optimising it costs far more time than it saves.
set(STELVARIN_TEST_OPTIONS -O0)

file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/empty.cpp" CONTENT "")
add_library(precompiled OBJECT "${PROJECT_BINARY_DIR}/empty.cpp")
target_precompile_headers(precompiled PRIVATE ${STELVARIN_COMMON_HEADERS})
add_library(precompiled_test OBJECT "${PROJECT_BINARY_DIR}/empty.cpp")
target_compile_options(precompiled_test PRIVATE ${STELVARIN_TEST_OPTIONS})
target_link_libraries(precompiled_test PRIVATE GTest::gmock GTest::gtest)
target_precompile_headers(precompiled_test PRIVATE
  ${STELVARIN_COMMON_HEADERS} <filesystem> <random> <gmock/gmock.h> <gtest/gtest.h>)

# Generated headers (the names of catalogue texts, say) attach themselves to this target.
add_custom_target(generated_headers)

# Gives `target` the settings of test code.
function(stelvarin_test_code target)
  target_compile_options(${target} PRIVATE ${STELVARIN_TEST_OPTIONS})
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/tests")
  target_link_libraries(${target} PUBLIC GTest::gmock GTest::gtest)
  target_precompile_headers(${target} REUSE_FROM precompiled_test)
  add_dependencies(${target} generated_headers)
endfunction()

# stelvarin_test(<name> <folder> [DEPENDS targets...] [NEEDS targets...])
# A test program made of the sources in <folder>. NEEDS names what must be built before it runs.
function(stelvarin_test name folder)
  cmake_parse_arguments(arg "" "" "DEPENDS;NEEDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${folder}/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  stelvarin_test_code(${name})
  target_link_libraries(${name} PRIVATE ${arg_DEPENDS} test_main test_catalogue)
  if(arg_NEEDS)
    add_dependencies(${name} ${arg_NEEDS})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
    TEST_PREFIX "${name}." PROPERTIES TIMEOUT 600 ENVIRONMENT "${STELVARIN_TEST_ENVIRONMENT}")
endfunction()

# stelvarin_library([WHOLE] [DEPENDS targets...] [TEST_DEPENDS targets...] [TEST_NEEDS targets...])
# The library of the current folder: src/files/fat is `files_fat`, and the sources in
# tests/files/fat make the program `files_fat_test`.
# WHOLE puts every object of the library into each program that links it, for a library whose
# objects register themselves as the program starts (the toolkit's class records), which nothing
# else names. Its archive is then `<name>_archive`, and `<name>` the target that links all of it:
# only that target names the archive, so that no program links it both ways.
function(stelvarin_library)
  cmake_parse_arguments(arg "WHOLE" "" "DEPENDS;TEST_DEPENDS;TEST_NEEDS" ${ARGN})
  file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}/src" "${CMAKE_CURRENT_SOURCE_DIR}")
  string(REPLACE "/" "_" name "${folder}")
  set(archive ${name})
  if(arg_WHOLE)
    set(archive ${name}_archive)
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${archive}>")
    set_target_properties(${name} PROPERTIES STELVARIN_ARCHIVE ${archive})
  endif()

  set_property(GLOBAL APPEND PROPERTY STELVARIN_LIBRARIES ${name})

  file(GLOB sources CONFIGURE_DEPENDS *.cpp)
  add_library(${archive} STATIC ${sources} "${PROJECT_BINARY_DIR}/empty.cpp")
  target_link_libraries(${archive} PUBLIC ${arg_DEPENDS})
  target_precompile_headers(${archive} REUSE_FROM precompiled)
  add_dependencies(${archive} generated_headers)

  stelvarin_test(${name}_test "${PROJECT_SOURCE_DIR}/tests/${folder}"
    DEPENDS ${name} ${arg_TEST_DEPENDS} NEEDS ${arg_TEST_NEEDS})
endfunction()

# stelvarin_program(<name> [DEPENDS targets...])
# A program made of the sources in the current folder.
function(stelvarin_program name)
  cmake_parse_arguments(arg "" "" "DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS *.cpp)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${arg_DEPENDS})
endfunction()
