# Compiler and linker settings shared by every target.

# A build with another compiler, such as a sanitizer's, may turn them off: its warnings are not
# the ones that this tree is kept free of.
option(STELVARIN_WARNINGS_AS_ERRORS "Stop the build at a warning" ON)
# The bench programs time the release build; a sanitizers' build of them would only take room.
option(STELVARIN_BENCH "Build the bench programs" ON)
set(warnings_as_errors "")
if(STELVARIN_WARNINGS_AS_ERRORS)
  set(warnings_as_errors -Werror)
endif()
add_compile_options(
  -Wall -Wextra ${warnings_as_errors} -Wnon-virtual-dtor -Wsuggest-override -Wimplicit-fallthrough
  # Designated initialisers leave the other members at their defaults on purpose.
  -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # g++ 12 reports impossible overlaps and bounds inside the standard containers.
  add_compile_options(-Wno-restrict -Wno-stringop-overflow -Wno-stringop-overread
                      -Wno-array-bounds -Wno-maybe-uninitialized)
endif()

# The leak checker of the asan preset ignores what the host's libraries keep until the exit, and
# says nothing of what it ignored: the window's tests hold the program to a silent error stream.
set(STELVARIN_TEST_ENVIRONMENT
    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tools/sanitizers/leaks.supp:print_suppressions=0")

# An index out of range stops the program instead of reaching a disk, in every build.
add_compile_definitions(_GLIBCXX_ASSERTIONS)

set(STELVARIN_GENERATED_DIR "${PROJECT_BINARY_DIR}/generated")
set(STELVARIN_CATALOGUE "${PROJECT_BINARY_DIR}/resources/stelvar.msg")
file(MAKE_DIRECTORY "${STELVARIN_GENERATED_DIR}")
include_directories("${PROJECT_SOURCE_DIR}/src" "${STELVARIN_GENERATED_DIR}")
link_libraries(Threads::Threads)

# Debug sections are linked compressed: the debugger and the sanitizers' reports read them so.
add_link_options(LINKER:--compress-debug-sections=zlib)

find_program(MOLD mold)
if(MOLD)
  add_link_options(-fuse-ld=mold)
endif()

find_program(CCACHE ccache)
if(CCACHE)
  # Paths relative to the checkout let several checkouts share one cache.
  set(CMAKE_CXX_COMPILER_LAUNCHER env "CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}" CCACHE_NOHASHDIR=1
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      CCACHE_DEPEND=1 "${CCACHE}")
endif()
