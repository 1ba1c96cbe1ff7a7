# Running the IA-32 build's own programs where the kernel cannot.
#
# Some x86-64 kernels are built without 32-bit execution: every IA-32 program
# fails there with "Exec format error". The build finds out by running a tiny
# IA-32 program; where it does not run (or ORNIVEL_IA32_EMULATED is ON), every
# IA-32 program that the build or the tests run goes through qemu-i386, whose
# x87 arithmetic the x87 check (tests/emulator/) holds to stored bits before
# any other test of the build.
#
# What the rest of the build sees:
#   ORNIVEL_EMULATED          ON when the IA-32 programs run emulated
#   ORNIVEL_EMULATOR          the command that runs one of them, the program's
#                             path and arguments after it (empty when native)
#   CMAKE_CROSSCOMPILING_EMULATOR, which add_test, gtest_discover_tests and
#                             custom commands naming a target honour
#   ornivel_program_command(<var> <target>): the path a script or another
#                             program runs <target> by: the program itself, or
#                             a launcher that runs it under the emulator.

option(ORNIVEL_IA32_EMULATED "Run the IA-32 build's programs under qemu-i386 even where the kernel runs them" OFF)

set(ORNIVEL_EMULATED OFF)
set(ORNIVEL_EMULATOR "")
if(ORNIVEL_TARGET_WORD_SIZE EQUAL 32 AND CMAKE_HOST_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(probe_dir "${CMAKE_BINARY_DIR}/CMakeFiles/ia32-probe")
  file(WRITE "${probe_dir}/probe.c" "int main(void) { return 0; }\n")
  try_compile(probe_built "${probe_dir}/build"
              SOURCES "${probe_dir}/probe.c"
              COPY_FILE "${probe_dir}/probe"
              OUTPUT_VARIABLE probe_output)
  if(NOT probe_built)
    message(FATAL_ERROR "cannot build an IA-32 program (g++-multilib; scripts/install-deps.sh installs it):\n"
                        "${probe_output}")
  endif()
  execute_process(COMMAND "${probe_dir}/probe" RESULT_VARIABLE probe_status OUTPUT_QUIET ERROR_QUIET)
  if(ORNIVEL_IA32_EMULATED)
    set(ORNIVEL_EMULATED ON)
    set(reason "ORNIVEL_IA32_EMULATED is ON")
  elseif(NOT probe_status STREQUAL "0")
    set(ORNIVEL_EMULATED ON)
    set(reason "this kernel does not run IA-32 programs (${probe_status})")
  endif()
endif()

if(ORNIVEL_EMULATED)
  find_program(ORNIVEL_QEMU_I386 NAMES qemu-i386 qemu-i386-static)
  if(NOT ORNIVEL_QEMU_I386)
    message(FATAL_ERROR "${reason}, and qemu-i386 is not found (Debian package qemu-user; "
                        "scripts/install-deps.sh installs it)")
  endif()
  # LeakSanitizer cannot stop the world under the emulator: a sanitized
  # program would hang at its exit. AddressSanitizer and
  # UndefinedBehaviorSanitizer keep working.
  if(ORNIVEL_SANITIZE)
    set(leaks "ASAN_OPTIONS=\"\${ASAN_OPTIONS:+\${ASAN_OPTIONS}:}detect_leaks=0\"\nexport ASAN_OPTIONS\n")
    set(leak_words "; LeakSanitizer off")
  else()
    set(leaks "")
    set(leak_words "")
  endif()
  set(prefix "")
  if(ORNIVEL_IA32_EMULATED)
    # Taken on a kernel that runs IA-32 programs: the build's programs name a
    # program loader that only the emulator finds, so that a program run
    # without the emulator fails here as it would on a kernel without 32-bit
    # execution, and no such run goes unnoticed.
    set(sysroot "${CMAKE_BINARY_DIR}/emulated/sysroot")
    file(MAKE_DIRECTORY "${sysroot}/ornivel-emulated")
    file(CREATE_LINK /lib/ld-linux.so.2 "${sysroot}/ornivel-emulated/ld-linux.so.2" SYMBOLIC)
    string(APPEND CMAKE_EXE_LINKER_FLAGS " -Wl,--dynamic-linker=/ornivel-emulated/ld-linux.so.2")
    set(prefix " -L \"${sysroot}\"")
  endif()
  set(ORNIVEL_EMULATOR "${CMAKE_BINARY_DIR}/emulated/run-ia32")
  file(WRITE "${ORNIVEL_EMULATOR}"
       "#!/bin/sh\n# Runs one IA-32 program of this build under qemu-i386.\n${leaks}"
       "exec \"${ORNIVEL_QEMU_I386}\"${prefix} \"$@\"\n")
  file(CHMOD "${ORNIVEL_EMULATOR}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                               GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${ORNIVEL_EMULATOR}")
  set(ORNIVEL_PROGRAMS_RUN "IA-32 programs emulated by ${ORNIVEL_QEMU_I386} (${reason}${leak_words})")
elseif(ORNIVEL_TARGET_WORD_SIZE EQUAL 32)
  set(CMAKE_CROSSCOMPILING_EMULATOR "")
  set(ORNIVEL_PROGRAMS_RUN "IA-32 programs run natively")
else()
  set(ORNIVEL_PROGRAMS_RUN "${CMAKE_SYSTEM_PROCESSOR} programs run natively")
endif()
message(STATUS "${ORNIVEL_PROGRAMS_RUN}")
# For the test run's summary (scripts/run-tests.sh).
file(WRITE "${CMAKE_BINARY_DIR}/programs-run.txt" "${ORNIVEL_PROGRAMS_RUN}\n")

function(ornivel_program_command var target)
  if(ORNIVEL_EMULATED)
    set(launcher "${CMAKE_BINARY_DIR}/emulated/${target}")
    get_property(made GLOBAL PROPERTY ORNIVEL_LAUNCHER_${target})
    if(made)
      set(${var} "${launcher}" PARENT_SCOPE)
      return()
    endif()
    set_property(GLOBAL PROPERTY ORNIVEL_LAUNCHER_${target} ON)
    file(GENERATE OUTPUT "${launcher}"
         CONTENT "#!/bin/sh\nexec \"${ORNIVEL_EMULATOR}\" \"$<TARGET_FILE:${target}>\" \"$@\"\n"
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                          WORLD_EXECUTE)
    set(${var} "${launcher}" PARENT_SCOPE)
  else()
    set(${var} "$<TARGET_FILE:${target}>" PARENT_SCOPE)
  endif()
endfunction()
