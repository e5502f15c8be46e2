# One static library per source folder, plus one test executable built from
# the mirrored folder below tests/ when it holds any sources.
#
#   qx_module(qx/str DEPS qx_code PKGS jsoncpp)
#
# The target is the folder with '/' turned into '_' (qx/engine/renderer ->
# qx_engine_renderer); the test executable adds "_tests".
function(qx_module dir)
  cmake_parse_arguments(M "" "" "DEPS;PKGS;TEST_DEPS" ${ARGN})
  string(REPLACE "/" "_" name "${dir}")
  file(GLOB srcs CONFIGURE_DEPENDS
       "${PROJECT_SOURCE_DIR}/${dir}/*.cpp" "${PROJECT_SOURCE_DIR}/${dir}/*.c")
  if(srcs)
    add_library(${name} STATIC ${srcs})
    set(scope PUBLIC)
  else()
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${name} ${scope} "${PROJECT_SOURCE_DIR}")
  if(M_DEPS)
    target_link_libraries(${name} ${scope} ${M_DEPS})
  endif()
  foreach(pkg IN LISTS M_PKGS)
    string(MAKE_C_IDENTIFIER "${pkg}" pkgid)
    if(NOT TARGET PkgConfig::${pkgid})
      pkg_check_modules(${pkgid} REQUIRED IMPORTED_TARGET GLOBAL ${pkg})
    endif()
    target_link_libraries(${name} ${scope} PkgConfig::${pkgid})
  endforeach()
  qx_tests_for(${dir} ${name} ${M_TEST_DEPS})
endfunction()

# Test executable for a folder: tests/<dir>/*.cpp linked against <target>.
function(qx_tests_for dir target)
  if(NOT QX_BUILD_TESTS)
    return()
  endif()
  file(GLOB tsrcs CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/${dir}/*.cpp")
  if(NOT tsrcs)
    return()
  endif()
  string(REPLACE "/" "_" name "${dir}")
  add_executable(${name}_tests ${tsrcs})
  target_include_directories(${name}_tests PRIVATE "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name}_tests PRIVATE ${target} ${ARGN} qx_testsupport
                        GTest::gtest GTest::gmock)
  # GoogleTest's headers, precompiled once for all of them (qx/CMakeLists.txt).
  target_precompile_headers(${name}_tests REUSE_FROM qx_testsupport)
  # Larger batches than the libraries': a test source is mostly assertions
  # over the same few headers.
  set_target_properties(${name}_tests PROPERTIES UNITY_BUILD_BATCH_SIZE 16)
  target_compile_definitions(${name}_tests PRIVATE
      QX_SOURCE_DIR="${PROJECT_SOURCE_DIR}" QX_BINARY_DIR="${PROJECT_BINARY_DIR}")
  qx_test_suites(${name}_tests)
endfunction()

# Suites long enough to spread over the processors as several CTest entries,
# each of the given number of tests (Suite=N). Every entry starts the test
# executable once, which costs about half a second sanitized.
set(QX_SPLIT_SUITES
    "Shipped/SampleLevelSolutionTest=10;WholeProgressTest=1;LevelObjectsTest=6;Worlds/WorldProgressTest=2"
    # Its tests start the game or a crash box: on busy cores, a minute or more each.
    "CrashHandlerTest=1")

# CTest entries for a test executable, one per test suite: every entry is a
# process, and a sanitized test executable takes most of a second of
# processor time just to start and exit. The tests are listed once the
# executable is linked.
function(qx_test_suites target)
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_entries.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
  string(REPLACE ";" "|" split "${QX_SPLIT_SUITES}")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_COMMAND}" "-DEXE=$<TARGET_FILE:${target}>" "-DOUT=${list_file}"
            "-DWORKDIR=${PROJECT_BINARY_DIR}" "-DSPLIT=${split}"
            -P "${PROJECT_SOURCE_DIR}/cmake/GTestSuites.cmake"
    BYPRODUCTS "${list_file}" VERBATIM)
  file(WRITE "${include_file}"
    "if(EXISTS [==[${list_file}]==])\n"
    "  include([==[${list_file}]==])\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
