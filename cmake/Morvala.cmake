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
#   x_display   the test display's keyboard focus, pointer and keymap (windows, XTest, grabs)
#   agent_port  the agent's real message-port name (a real agent program)
function(morvala_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS;LOCKS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main morvala_warnings)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  # An empty LABELS value is lost on the way, and the next property's name would be taken for it.
  set(properties LABELS "${ARG_LABELS}")
  if(ARG_LOCKS AND ARG_LABELS)
    list(APPEND properties RESOURCE_LOCK "${ARG_LOCKS}")
  elseif(ARG_LOCKS)
    set(properties RESOURCE_LOCK "${ARG_LOCKS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${properties})
endfunction()

include(GoogleTest)
