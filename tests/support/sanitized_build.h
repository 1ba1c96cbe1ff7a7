// Which sanitizer this build of the tests runs under, from the one flag
// ornivel_add_test sets. Tests that need the whole address space to
// themselves, or run programs that a sanitizer cannot, skip themselves.
#pragma once

#if !defined(ORNIVEL_TEST_SANITIZER)
#error "declare test programs with ornivel_add_test, which sets ORNIVEL_TEST_SANITIZER"
#endif

namespace ornivel_test {

// AddressSanitizer with UndefinedBehaviorSanitizer: shadow memory of
// terabytes, and programs valgrind and Octave cannot run.
constexpr bool kAddressSanitized = ORNIVEL_TEST_SANITIZER == 1;
constexpr bool kThreadSanitized = ORNIVEL_TEST_SANITIZER == 2;
constexpr bool kSanitized = kAddressSanitized || kThreadSanitized;

}  // namespace ornivel_test
