# Run by CTest before it runs the tests of one GoogleTest program: lists the
# program's test cases (again only when the program or its calling script is
# newer than the list) and declares one test per suite, run in one process,
# as a suite's cases share their fixture. Every process of the test build pays the sanitizers'
# start and the leak check at its end, about a third of a second, so a
# process per case cost more than the cases themselves. Each test carries its
# name in QUOR_TEST, which every process it starts inherits, so that
# scripts/leftovers can name the test of a process left running. The suites named in
# APART share state across their cases within a process (one object
# registered per process, one simulation) and keep a process per case.
#
#   quor_suite_tests(<program> <name> <list file> <working folder> <suite timeout> <case timeout> <apart>...)
function(quor_suite_tests program name list_file folder suite_timeout case_timeout)
  # A program not built (a developer built one target) is one test that
  # fails as CTest fails a missing executable, so that `ctest -R` over the
  # programs that were built still runs.
  if(NOT EXISTS "${program}")
    file(WRITE "${list_file}" "add_test([=[${name}.not_built]=] [=[${program}]=])\n")
    return()
  endif()
  # The calling script changes with the apart suites, so it too makes the list stale.
  if(EXISTS "${list_file}" AND NOT "${program}" IS_NEWER_THAN "${list_file}"
     AND NOT "${CMAKE_CURRENT_LIST_FILE}" IS_NEWER_THAN "${list_file}")
    return()
  endif()
  execute_process(COMMAND "${program}" --gtest_list_tests WORKING_DIRECTORY "${folder}" TIMEOUT 60
                  OUTPUT_VARIABLE listed ERROR_VARIABLE said RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    file(REMOVE "${list_file}")
    message(FATAL_ERROR "${program} --gtest_list_tests failed (${result}): ${said}")
  endif()
  string(REPLACE ";" "" listed "${listed}")
  string(REPLACE "\n" ";" lines "${listed}")
  set(out "")
  set(suite "")
  set(apart -1)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "  #.*" "" line "${line}")  # a parameter's value
    if(line MATCHES "^([^ ].*)\\.$")
      set(suite "${CMAKE_MATCH_1}")
      list(FIND ARGN "${suite}" apart)  # CTest's scripts know no IN_LIST
      if(apart EQUAL -1)
        string(APPEND out "add_test([=[${name}.${suite}]=] [=[${program}]=] [=[--gtest_filter=${suite}.*]=])\n"
               "set_tests_properties([=[${name}.${suite}]=] PROPERTIES WORKING_DIRECTORY [=[${folder}]=] TIMEOUT ${suite_timeout}"
               " ENVIRONMENT [=[QUOR_TEST=${name}.${suite}]=])\n")
      endif()
    elseif(line MATCHES "^  ([^ ]+)" AND NOT apart EQUAL -1)
      set(case "${suite}.${CMAKE_MATCH_1}")
      string(APPEND out "add_test([=[${name}.${case}]=] [=[${program}]=] [=[--gtest_filter=${case}]=])\n"
             "set_tests_properties([=[${name}.${case}]=] PROPERTIES WORKING_DIRECTORY [=[${folder}]=] TIMEOUT ${case_timeout}"
             " ENVIRONMENT [=[QUOR_TEST=${name}.${case}]=])\n")
    endif()
  endforeach()
  file(WRITE "${list_file}" "${out}")
endfunction()
