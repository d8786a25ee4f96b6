# Helpers that give every target of ours the same language level and warnings.

function(mivo_defaults target)
  # Aggregates here carry default member initializers, so leaving members out is intended.
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-missing-field-initializers)
  # GCC 12 reports false -Wrestrict and -Wmaybe-uninitialized findings inside std::string
  # when optimising (its bug 105329 and kin); they stay visible but do not fail the build.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-restrict -Wno-error=maybe-uninitialized)
  endif()
  target_compile_features(${target} PUBLIC cxx_std_20)
endfunction()

# mivo_library(NAME SOURCES... [DEPS libs...])
function(mivo_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  mivo_defaults(${name})
endfunction()

# mivo_test(NAME SOURCES... [DEPS libs...] [LABELS labels...] [COST seconds])
# Tests labelled "long" run only in the long set (ctest -L long). COST is the time one of the
# executable's tests takes, roughly, in the sanitizer build: CTest starts the costliest first,
# so that a fresh build folder, which has no times of earlier runs yet, does not end on a long
# campaign started last. Long tests cost 100 unless they say otherwise.
function(mivo_test name)
  cmake_parse_arguments(ARG "" "COST" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main Threads::Threads)
  mivo_defaults(${name})
  set(properties)
  if(DEFINED ARG_COST)
    list(APPEND properties COST ${ARG_COST})
  elseif("long" IN_LIST ARG_LABELS)
    list(APPEND properties COST 100)
  endif()
  if(ARG_LABELS)
    list(APPEND properties LABELS "${ARG_LABELS}")
  endif()
  if(properties)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
