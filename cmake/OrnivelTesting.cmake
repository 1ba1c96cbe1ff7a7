# The tests' framework and the one way to declare a test.
#
# GoogleTest, compiled from Debian's source package for the word size of this
# build, so the x86-64 and IA-32 builds test with the same framework.
set(ORNIVEL_GOOGLETEST_SOURCE "/usr/src/googletest" CACHE PATH "GoogleTest sources")
if(NOT EXISTS "${ORNIVEL_GOOGLETEST_SOURCE}/CMakeLists.txt")
  message(FATAL_ERROR "GoogleTest sources not found at ${ORNIVEL_GOOGLETEST_SOURCE}; "
                      "run scripts/install-deps.sh")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory("${ORNIVEL_GOOGLETEST_SOURCE}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
include(GoogleTest)

# The one sanitizer flag the tests see, read by tests/support/sanitized_build.h:
# 0 plain, 1 AddressSanitizer and UndefinedBehaviorSanitizer, 2 ThreadSanitizer.
if(ORNIVEL_SANITIZE)
  set(ORNIVEL_TEST_SANITIZER 1)
elseif(ORNIVEL_THREAD_SANITIZER)
  set(ORNIVEL_TEST_SANITIZER 2)
else()
  set(ORNIVEL_TEST_SANITIZER 0)
endif()

# The emulator flag the tests see, read by tests/support/emulated_build.h: 1
# where this build's programs run under an emulator (cmake/OrnivelEmulator.cmake).
if(ORNIVEL_EMULATED)
  set(ORNIVEL_TEST_EMULATED 1)
else()
  set(ORNIVEL_TEST_EMULATED 0)
endif()

# ornivel_add_test(<target> SOURCES <file>... [LIBRARIES <target>...]
#                  [DEFINITIONS <definition>...] [DEPENDS <target>...]
#                  [LABELS <label>...])
#
# A GoogleTest program of ours: built with the shared settings, linked with
# the tests' helpers and GoogleTest's main, told the sanitizer flag, and each
# of its tests registered with ctest (with LABELS, if given). DEPENDS names
# programs the tests run, which must be built first.
function(ornivel_add_test target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LIBRARIES;DEFINITIONS;DEPENDS;LABELS")
  if(arg_UNPARSED_ARGUMENTS OR NOT arg_SOURCES)
    message(FATAL_ERROR "ornivel_add_test(${target}): SOURCES needed; unknown ${arg_UNPARSED_ARGUMENTS}")
  endif()
  add_executable(${target} ${arg_SOURCES})
  target_link_libraries(${target} PRIVATE ${arg_LIBRARIES} ornivel_test_helpers GTest::gtest_main)
  target_compile_definitions(
    ${target} PRIVATE ${arg_DEFINITIONS} ORNIVEL_TEST_SANITIZER=${ORNIVEL_TEST_SANITIZER}
                      ORNIVEL_TEST_EMULATED=${ORNIVEL_TEST_EMULATED})
  if(arg_DEPENDS)
    add_dependencies(${target} ${arg_DEPENDS})
  endif()
  # Nothing of this build runs before its x87 arithmetic has been checked.
  add_dependencies(${target} ornivel_x87_checked)
  ornivel_target_settings(${target})
  if(arg_LABELS)
    gtest_discover_tests(${target} PROPERTIES LABELS "${arg_LABELS}")
  else()
    gtest_discover_tests(${target})
  endif()
endfunction()

# ornivel_add_command_test(<name> COMMAND <command>... [WORKING_DIRECTORY <dir>]
#                          [LABELS <label>...] [FIXTURES_REQUIRED <fixture>...]
#                          [FIXTURES_SETUP <fixture>...] [FIXTURES_CLEANUP <fixture>...]
#                          [TIMEOUT <seconds>]
#                          [ENVIRONMENT <name=value>...] [SKIP_RETURN_CODE <code>]
#                          [PASS_REGULAR_EXPRESSION <regex>])
#
# A test that runs a command (a script of another language, a replay of a
# corpus), registered with ctest with the given properties.
function(ornivel_add_command_test name)
  cmake_parse_arguments(
    PARSE_ARGV 1 arg "" "WORKING_DIRECTORY;TIMEOUT;SKIP_RETURN_CODE;PASS_REGULAR_EXPRESSION"
    "COMMAND;LABELS;FIXTURES_REQUIRED;FIXTURES_SETUP;FIXTURES_CLEANUP;ENVIRONMENT")
  if(arg_UNPARSED_ARGUMENTS OR NOT arg_COMMAND)
    message(FATAL_ERROR "ornivel_add_command_test(${name}): COMMAND needed; unknown ${arg_UNPARSED_ARGUMENTS}")
  endif()
  # An imported program (Python3::Interpreter) runs on the build machine as it
  # is: named by its file, so that no emulator of the build's own programs is
  # put before it.
  list(GET arg_COMMAND 0 program)
  if(TARGET "${program}")
    get_target_property(imported "${program}" IMPORTED)
    if(imported)
      list(POP_FRONT arg_COMMAND)
      list(PREPEND arg_COMMAND "$<TARGET_FILE:${program}>")
    endif()
  endif()
  # Scripts learn that the programs they run are emulated, and slower.
  if(ORNIVEL_EMULATED)
    list(APPEND arg_ENVIRONMENT "ORNIVEL_TEST_EMULATED=1" "ORNIVEL_TEST_EMULATOR=${ORNIVEL_EMULATOR}")
  endif()
  if(arg_WORKING_DIRECTORY)
    add_test(NAME ${name} COMMAND ${arg_COMMAND} WORKING_DIRECTORY "${arg_WORKING_DIRECTORY}")
  else()
    add_test(NAME ${name} COMMAND ${arg_COMMAND})
  endif()
  foreach(property LABELS FIXTURES_REQUIRED FIXTURES_SETUP FIXTURES_CLEANUP ENVIRONMENT TIMEOUT SKIP_RETURN_CODE
                   PASS_REGULAR_EXPRESSION)
    if(DEFINED arg_${property})
      set_tests_properties(${name} PROPERTIES ${property} "${arg_${property}}")
    endif()
  endforeach()
endfunction()
