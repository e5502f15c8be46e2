# Run after a test executable is linked: lists its tests and writes the
# CTest entries for them, one per test suite (--gtest_filter=Suite.*).
# Suites named in PER_TEST ('|'-separated) get one entry per test instead.
#
#   cmake -DEXE=... -DOUT=... -DWORKDIR=... -DPER_TEST=A|B -P GTestSuites.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND "${EXE}" --gtest_list_tests
                WORKING_DIRECTORY "${WORKDIR}"
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${rc}):\n${errors}")
endif()
string(REPLACE "|" ";" per_test "${PER_TEST}")

# Parameter comments ("  # GetParam() = ...") may hold any character.
string(REGEX REPLACE "[ ]+#[^\n]*" "" listing "${listing}")
string(REPLACE ";" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")

set(script "")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ ]+)\\.$")
    set(suite "${CMAKE_MATCH_1}")
    if(NOT suite IN_LIST per_test)
      string(APPEND script
        "add_test([==[${suite}]==] [==[${EXE}]==] [==[--gtest_filter=${suite}.*]==])\n"
        "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==])\n")
    endif()
  elseif(line MATCHES "^  ([^ ]+)$" AND suite IN_LIST per_test)
    set(name "${suite}.${CMAKE_MATCH_1}")
    string(APPEND script
      "add_test([==[${name}]==] [==[${EXE}]==] [==[--gtest_filter=${name}]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==]"
      " SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==])\n")
  endif()
endforeach()
file(WRITE "${OUT}" "${script}")
