# Shared build settings: one warnings target for every target, and one way to register a test.

add_library(morvala_warnings INTERFACE)
target_compile_options(morvala_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wswitch-enum
  -Wno-switch-default $<$<BOOL:${MORVALA_WARNINGS_AS_ERRORS}>:-Werror>)

if(MORVALA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# libFuzzer's coverage for every target (clang only); the fuzzers link its driver themselves.
if(MORVALA_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# morvala_add_test(NAME SOURCES... LIBS... [LABELS...] [LOCKS...]) : one GoogleTest program,
# registered with CTest by test name. LOCKS names what its tests must have to themselves:
#   x_display   the test display's keyboard focus, pointer and keymap (windows, XTest, grabs);
#               such tests are labelled "display" as well, as are the tests that drive windows
#               on a display of their own (LABELS display)
#   agent_port  the agent's real message-port name and its name on the shared session bus
#               (a real agent program, or one that stands in for it)
function(morvala_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS;LOCKS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main morvala_warnings)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  if("x_display" IN_LIST ARG_LOCKS)
    list(APPEND ARG_LABELS display)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST TEST_LIST ${name}_TESTS)
  # The discovered tests get their labels and locks from a file CTest reads after the discovery:
  # list values passed through the discovery would be split into property names on the way.
  set(properties "")
  if(ARG_LABELS)
    string(APPEND properties " LABELS \"${ARG_LABELS}\"")
  endif()
  if(ARG_LOCKS)
    string(APPEND properties " RESOURCE_LOCK \"${ARG_LOCKS}\"")
  endif()
  if(properties)
    set(file "${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake")
    file(WRITE "${file}" "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES${properties})\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${file}")
  endif()
endfunction()

include(GoogleTest)
