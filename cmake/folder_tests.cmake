# roost_folder(NAME DEPS...): a static library of the folder's *.cpp files
# (tests excluded) and, when tests are on, NAME_tests from its *_test.cpp files.
function(roost_folder name)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "_test\\.cpp$")
  add_library(${name} STATIC ${srcs})
  target_link_libraries(${name} PUBLIC ${ARGN})
  if(ROOST_TESTS)
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
    if(tests)
      add_executable(${name}_tests ${tests})
      target_link_libraries(${name}_tests PRIVATE ${name} roost_test_support GTest::gtest_main)
      gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60)
    endif()
  endif()
endfunction()

# roost_command(TOOL LIBRARY [DEPENDS libs...] [SOURCES files...]
#               [TEST_DEPENDS libs...] [TEST_BINARIES DEFINE=tool...]):
# a command folder. Its *.cpp files but main.cpp and the tests (and SOURCES,
# such as generated ones) make the static library LIBRARY, linked to
# DEPENDS; main.cpp makes the binary TOOL in the build's top folder; with
# tests on, LIBRARY_tests from its *_test.cpp files links LIBRARY and
# TEST_DEPENDS, and for each DEFINE=tool is built after tool and knows its
# path as the macro DEFINE, so that the end-to-end cases run the real binary.
function(roost_command tool library)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "DEPENDS;SOURCES;TEST_DEPENDS;TEST_BINARIES")
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "(_test|main)\\.cpp$")
  list(APPEND srcs ${arg_SOURCES})
  if(srcs)
    add_library(${library} STATIC ${srcs})
    target_link_libraries(${library} PUBLIC ${arg_DEPENDS})
  else()
    add_library(${library} INTERFACE)
    target_link_libraries(${library} INTERFACE ${arg_DEPENDS})
  endif()

  add_executable(${tool} main.cpp)
  target_link_libraries(${tool} PRIVATE ${library})
  set_target_properties(${tool} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})

  if(NOT ROOST_TESTS)
    return()
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT tests)
    return()
  endif()
  add_executable(${library}_tests ${tests})
  target_link_libraries(${library}_tests PRIVATE ${library} ${arg_TEST_DEPENDS} roost_test_support
                        GTest::gtest_main)
  foreach(pair ${arg_TEST_BINARIES})
    string(REPLACE "=" ";" pair ${pair})
    list(GET pair 0 define)
    list(GET pair 1 binary)
    target_compile_definitions(${library}_tests PRIVATE ${define}="$<TARGET_FILE:${binary}>")
    add_dependencies(${library}_tests ${binary})
  endforeach()
  gtest_discover_tests(${library}_tests DISCOVERY_TIMEOUT 60)
endfunction()
