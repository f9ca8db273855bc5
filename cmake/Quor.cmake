# quor_component(<target> [SHARED|STATIC|INTERFACE] [DEPS <targets>...] [TEST_DEPS <targets>...]
#                [APART_TESTS <names>...])
#
# One folder is one component: its *.cpp files form the library, and its
# tests/*_test.cpp files its test program (quor_tests below).
function(quor_component target)
  cmake_parse_arguments(ARG "SHARED;STATIC;INTERFACE" "" "DEPS;TEST_DEPS;APART_TESTS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(ARG_INTERFACE OR NOT sources)
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  else()
    if(ARG_SHARED)
      add_library(${target} SHARED ${sources})
    else()
      add_library(${target} STATIC ${sources})
    endif()
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  endif()
  # The header check's record of the folders whose files share batches (the
  # top CMakeLists.txt takes the apart libraries out of the unity build).
  if(CMAKE_UNITY_BUILD AND sources AND NOT ARG_INTERFACE AND NOT target IN_LIST quor_apart_libraries)
    set_property(GLOBAL APPEND PROPERTY quor_unity_folders ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  quor_tests(${target} ${ARG_TEST_DEPS} APART ${ARG_APART_TESTS})
endfunction()

# quor_tests(<target> [deps...] [APART <name>...])
#
# The test program of a component folder, <target>_tests: every
# tests/*_test.cpp of the folder with its tests/*_fixture.cpp, linked against
# <target> and deps. Its files are compiled a batch at a time as one (a unity
# build), so that the headers and templates they share are compiled once a
# batch, not once a file; CTest still lists and runs each test case in a
# process of its own. A test file named under APART (without .cpp) is a
# program of its own, <target>_<name>: one that must not start with what the
# others define at namespace scope (a message table, say).
set(QUOR_TEST_BATCH 8 CACHE STRING "Test files compiled as one (the unity batch of the test programs)")
function(quor_tests target)
  cmake_parse_arguments(ARG "" "" "APART" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  file(GLOB helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_fixture.cpp)
  set(together)
  foreach(test_source ${tests})
    get_filename_component(name ${test_source} NAME_WE)
    if(name IN_LIST ARG_APART)
      quor_test_program(${target}_${name} "${target};${ARG_UNPARSED_ARGUMENTS}" ${test_source} ${helpers})
    else()
      list(APPEND together ${test_source})
    endif()
  endforeach()
  if(together)
    quor_test_program(${target}_tests "${target};${ARG_UNPARSED_ARGUMENTS}" ${together} ${helpers})
  endif()
endfunction()

# quor_test_program(<program> <libraries> <sources>...): one GoogleTest
# program whose suites CTest discovers when it runs, and runs a suite to a
# process (those of quor_apart_suites a case to a process).
function(quor_test_program program libraries)
  add_executable(${program} ${ARGN})
  target_link_libraries(${program} PRIVATE ${libraries} GTest::gtest GTest::gmock GTest::gtest_main)
  set_target_properties(${program} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
                        UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QUOR_TEST_BATCH})
  # A fixture in a file's anonymous namespace is, to the compiler, one of an
  # included file once the batch includes the test files.
  target_compile_options(${program} PRIVATE -Wno-subobject-linkage)
  quor_test_code_unoptimised(${program})
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${program}_suites.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${program}_include.cmake)
  file(GENERATE OUTPUT ${include_file} CONTENT
"include([=[${PROJECT_SOURCE_DIR}/cmake/QuorSuites.cmake]=])
quor_suite_tests([=[$<TARGET_FILE:${program}>]=] ${program} [=[${list_file}]=] [=[${CMAKE_CURRENT_BINARY_DIR}]=] 900 300 ${quor_apart_suites})
include([=[${list_file}]=])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# quor_tables(<target> <file>...): compiles into <target> the dispatch tables
# (files under the source root) of interfaces it uses but whose owner it does
# not link, so that each module holds its own copy, as it holds its own
# registration of them.
function(quor_tables target)
  list(TRANSFORM ARGN PREPEND ${PROJECT_SOURCE_DIR}/)
  target_sources(${target} PRIVATE ${ARGN})
  # An object of their own, so that a program linking two such copies takes
  # one and needs the other's object for nothing else.
  set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# quor_header_check(<target> <folder> LIBRARIES <targets>...
#                   [TEST_LIBRARIES <targets>...]): in the test build, every
# header below <folder> (fuzzers left out) compiles on its own. A header
# whose own .cpp beside it includes it first is compiled alone there already;
# for each of the others a tiny generated file includes it and nothing else,
# and these form one object library with the include paths of <targets>.
# The headers of tests/ folders form <target>_tests, which has GoogleTest's
# and those of TEST_LIBRARIES too (a test fixture that names a program's
# location gets it from the location's interface target, as its test
# programs do). Only whether they compile matters, so they are checked for
# syntax alone (cmake/quor-syntax-only), without code generation,
# optimisation, debug information or sanitizers. (Which .cpp begins with its
# header is read when CMake runs; in a unity build that proof holds only for
# a library compiled a file at a time.)
function(quor_header_check target folder)
  cmake_parse_arguments(ARG "" "" "LIBRARIES;TEST_LIBRARIES" ${ARGN})
  if(NOT CMAKE_BUILD_TYPE STREQUAL "Test")
    return()
  endif()
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${folder}/*.h)
  list(FILTER headers EXCLUDE REGEX "/fuzz/")
  set(test_headers ${headers})
  list(FILTER test_headers INCLUDE REGEX "/tests/")
  list(FILTER headers EXCLUDE REGEX "/tests/")
  quor_header_objects(${target} "${headers}" ${ARG_LIBRARIES})
  quor_header_objects(${target}_tests "${test_headers}" ${ARG_LIBRARIES} ${ARG_TEST_LIBRARIES} GTest::gtest
                      GTest::gmock)
endfunction()

# The standard headers that the header checks take precompiled: those that
# the project's headers include most.
set(quor_header_check_std <string> <cstdint> <vector> <memory> <mutex> <string_view> <functional> <atomic>
    <span> <optional> <map> <array> <chrono> <cstddef> <filesystem> <utility> <thread> <condition_variable>
    <type_traits> <deque> <algorithm> <set> <fstream> <cstring> <list> <sstream> <unordered_map>)

# quor_header_objects(<target> <headers> <libraries>...): the object library
# of quor_header_check over <headers>.
function(quor_header_objects target headers)
  get_property(unity_folders GLOBAL PROPERTY quor_unity_folders)
  # A header that another header of the list includes first is compiled
  # alone at the start of that one's check (a pair that include each other
  # first proves nothing and keeps both).
  set(first_includes)
  foreach(header ${headers})
    file(STRINGS ${header} first REGEX "^#include" LIMIT_COUNT 1)
    string(REGEX REPLACE "^#include \"(.*)\"$" "\\1" first "${first}")
    list(APPEND first_includes "${first}")
  endforeach()
  set(sources)
  foreach(header ${headers})
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${header})
    list(FIND first_includes ${relative} prover)
    if(prover GREATER -1)
      list(GET headers ${prover} prover_header)
      file(RELATIVE_PATH prover_relative ${PROJECT_SOURCE_DIR} ${prover_header})
      list(FIND headers ${PROJECT_SOURCE_DIR}/${relative} own_index)
      list(GET first_includes ${own_index} own_first)
      if(NOT own_first STREQUAL prover_relative)
        continue()
      endif()
    endif()
    string(REGEX REPLACE "\\.h$" ".cpp" own ${header})
    get_filename_component(folder ${header} DIRECTORY)
    # In a unity batch its own .cpp may follow others: no proof (test
    # programs are built so, always).
    if(EXISTS ${own} AND NOT folder IN_LIST unity_folders AND NOT header MATCHES "/tests/")
      file(STRINGS ${own} first REGEX "^#include" LIMIT_COUNT 1)
      if(first STREQUAL "#include \"${relative}\"")
        continue()
      endif()
    endif()
    string(MAKE_C_IDENTIFIER ${relative} name)
    set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}/${name}.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "#include \"${relative}\"\n" @ONLY)
    list(APPEND sources ${source})
  endforeach()
  if(sources)
    add_library(${target} OBJECT ${sources})
    target_link_libraries(${target} PRIVATE ${ARGN})
    target_compile_options(${target} PRIVATE -O0 -g0 -fno-sanitize=all)
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER ${PROJECT_SOURCE_DIR}/cmake/quor-syntax-only)
    set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)  # a header alone in its unit is the point
    # Parsing the standard library (and GoogleTest's headers) anew is most
    # of each check's time, so the checks take them precompiled. A check
    # then proves that a header includes the project's headers it uses; one
    # that leans on a standard header it does not include is not caught here.
    set(precompiled ${quor_header_check_std})
    if(target MATCHES "_tests$")
      list(APPEND precompiled <gtest/gtest.h> <gmock/gmock.h>)
    endif()
    target_precompile_headers(${target} PRIVATE ${precompiled})
  endif()
endfunction()

# quor_test_helpers(<target>...): programs that only the tests run live with
# the test programs, not in bin/ with the installation's programs.
function(quor_test_helpers)
  set_target_properties(${ARGN} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  foreach(helper ${ARGN})
    quor_test_code_unoptimised(${helper})
  endforeach()
endfunction()

# quor_test_code_unoptimised(<target>): in the test build, the code of tests
# and their helper programs is compiled without optimisation. Their batches
# are the largest files of the build and optimising them costs close to half
# its compile time, while what they exercise, the libraries, stays at -O1 with
# the sanitizers.
function(quor_test_code_unoptimised target)
  if(CMAKE_BUILD_TYPE STREQUAL "Test")
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()

# quor_layer_fuzzer(<target> <source> INSTRUMENTED <libraries...> LINKED <libraries...>):
# with QUOR_FUZZ (clang), the libFuzzer program <target> from the folder's
# <source>, the INSTRUMENTED libraries built for its coverage, linked to the
# LINKED ones.
function(quor_layer_fuzzer target source)
  cmake_parse_arguments(ARG "" "" "INSTRUMENTED;LINKED" ${ARGN})
  if(NOT QUOR_FUZZ)
    return()
  endif()
  foreach(library ${ARG_INSTRUMENTED})
    target_compile_options(${library} PRIVATE -fsanitize=fuzzer-no-link)
  endforeach()
  add_executable(${target} ${CMAKE_CURRENT_SOURCE_DIR}/${source})
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${target} PRIVATE ${ARG_LINKED})
endfunction()
