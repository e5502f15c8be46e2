# Run after a test executable is linked: lists its tests and writes the
# CTest entries for them, one per test suite (--gtest_filter=Suite.*).
# Suites named in SPLIT ('|'-separated Suite=N) get one entry per N tests
# instead, named Suite.Test for one test and Suite.FirstTest+More for more.
#
#   cmake -DEXE=... -DOUT=... -DWORKDIR=... -DSPLIT=A=1|B=8 -P GTestSuites.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND "${EXE}" --gtest_list_tests
                WORKING_DIRECTORY "${WORKDIR}"
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${rc}):\n${errors}")
endif()
string(REPLACE "|" ";" split "${SPLIT}")

# Parameter comments ("  # GetParam() = ...") may hold any character.
string(REGEX REPLACE "[ ]+#[^\n]*" "" listing "${listing}")
string(REPLACE ";" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")

set(script "")
set(group "")
set(group_size 0)
# Writes the entry for the tests gathered in group.
macro(flush_group)
  list(LENGTH group count)
  if(count GREATER 0)
    list(GET group 0 first)
    set(name "${first}")
    if(count GREATER 1)
      math(EXPR more "${count} - 1")
      set(name "${first}+${more}")
    endif()
    string(REPLACE ";" ":" filter "${group}")
    string(APPEND script
      "add_test([==[${name}]==] [==[${EXE}]==] [==[--gtest_filter=${filter}]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==])\n")
    if(count EQUAL 1)
      string(APPEND script "set_tests_properties([==[${name}]==] PROPERTIES"
                           " SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==])\n")
    endif()
  endif()
  set(group "")
endmacro()

foreach(line IN LISTS lines)
  if(line MATCHES "^([^ ]+)\\.$")
    flush_group()
    set(suite "${CMAKE_MATCH_1}")
    set(group_size 0)
    foreach(entry IN LISTS split)
      if(entry MATCHES "^(.+)=([0-9]+)$" AND CMAKE_MATCH_1 STREQUAL suite)
        set(group_size ${CMAKE_MATCH_2})
      endif()
    endforeach()
    if(group_size EQUAL 0)
      string(APPEND script
        "add_test([==[${suite}]==] [==[${EXE}]==] [==[--gtest_filter=${suite}.*]==])\n"
        "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==])\n")
    endif()
  elseif(line MATCHES "^  ([^ ]+)$" AND group_size GREATER 0)
    list(APPEND group "${suite}.${CMAKE_MATCH_1}")
    list(LENGTH group count)
    if(count EQUAL group_size)
      flush_group()
    endif()
  endif()
endforeach()
flush_group()
file(WRITE "${OUT}" "${script}")
