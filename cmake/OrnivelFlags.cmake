# Compiler settings shared by every target of ours.
#
# The results are compared bit for bit, so the arithmetic must be exactly the
# IEEE 754 operations the code spells out: no contraction into fused
# multiply-adds, no fast-math, no code generation for the build machine.

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86)$" OR CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(ORNIVEL_TARGET_WORD_SIZE 32)
  # 64-bit file offsets and directory cookies on IA-32 too: a directory on a
  # large file system, read through a 64-bit kernel (or an emulator on one),
  # hands back cookies that the 32-bit readdir refuses, and the listing comes
  # back empty.
  add_compile_definitions(_FILE_OFFSET_BITS=64)
else()
  set(ORNIVEL_TARGET_WORD_SIZE 64)
endif()

# Release builds are -O2: the optimisation level the results were checked at.
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")

set(ORNIVEL_FP_FLAGS -ffp-contract=off -fno-fast-math)
set(ORNIVEL_WARNING_FLAGS -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
                          -Werror)

function(ornivel_target_settings target)
  target_compile_options(${target} PRIVATE ${ORNIVEL_WARNING_FLAGS} ${ORNIVEL_FP_FLAGS})
  if(ORNIVEL_THREAD_SANITIZER)
    target_compile_options(${target} PRIVATE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=thread)
  endif()
  if(ORNIVEL_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-sanitize-recover=all
                                             -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()
