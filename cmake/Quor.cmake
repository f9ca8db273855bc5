# quor_component(<target> [SHARED|STATIC|INTERFACE] [DEPS <targets>...] [TEST_DEPS <targets>...])
#
# One folder is one component: its *.cpp files form the library, and every
# tests/*.cpp file becomes one GoogleTest program linked against it, so that a
# test's fault never hides another's.
function(quor_component target)
  cmake_parse_arguments(ARG "SHARED;STATIC;INTERFACE" "" "DEPS;TEST_DEPS" ${ARGN})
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
  quor_tests(${target} ${ARG_TEST_DEPS})
endfunction()

# quor_tests(<target> [deps...]): one test program per tests/*.cpp of the folder.
function(quor_tests target)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  file(GLOB helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_fixture.cpp)
  foreach(test_source ${tests})
    get_filename_component(name ${test_source} NAME_WE)
    set(test_target ${target}_${name})
    add_executable(${test_target} ${test_source} ${helpers})
    target_link_libraries(${test_target} PRIVATE ${target} ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main)
    set_target_properties(${test_target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    gtest_discover_tests(${test_target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES TIMEOUT 300)
  endforeach()
endfunction()

# quor_tables(<target> <file>...): compiles into <target> the dispatch tables
# (files under the source root) of interfaces it uses but whose owner it does
# not link, so that each module holds its own copy, as it holds its own
# registration of them.
function(quor_tables target)
  list(TRANSFORM ARGN PREPEND ${PROJECT_SOURCE_DIR}/)
  target_sources(${target} PRIVATE ${ARGN})
endfunction()
