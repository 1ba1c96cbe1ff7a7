// Whether this build's programs run under an emulator (the IA-32 build on a
// kernel without 32-bit execution runs them under qemu-i386, 20 to 90 times
// slower than natively), from the one flag ornivel_add_test sets.
//
// Tests whose size only buys time take a smaller emulated size that still
// shows the fault they are for; each says which size shows it. Tests that
// rely on what an emulator does not pass on to the emulated program (an
// address-space limit set with setrlimit) skip themselves there.
#pragma once

#include "sanitized_build.h"

#if !defined(ORNIVEL_TEST_EMULATED)
#error "declare test programs with ornivel_add_test, which sets ORNIVEL_TEST_EMULATED"
#endif

namespace ornivel_test {

constexpr bool kEmulated = ORNIVEL_TEST_EMULATED != 0;

// AddressSanitizer under the emulator: it takes the top of memory to be 3 GiB
// while the emulator maps above it, so that its start of a thread (when
// several start at once) and its largest allocations meet addresses it
// holds to be outside memory (a CHECK fails in the sanitizer's runtime); and
// its start of a program reads a /proc/self/maps that the emulator writes to
// a file, which a file-size limit cuts short.
// Tests that start several threads at once, or run a program under a
// file-size limit, skip themselves there; the plain emulated build and the
// native sanitizer builds run them.
constexpr bool kEmulatedAddressSanitizer = kEmulated && kAddressSanitized;
constexpr const char* kEmulatedAddressSanitizerSkip =
    "AddressSanitizer under the emulator cannot start several threads at once, nor a program "
    "under a file-size limit";

// The size of a test: native where the programs run natively, emulated
// where they run under the emulator.
template <typename Size>
constexpr Size nativeOrEmulated(Size native, Size emulated) {
  return kEmulated ? emulated : native;
}

}  // namespace ornivel_test
