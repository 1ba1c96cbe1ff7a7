// The walk's worker thread takes no asynchronous signal: SIGINT and SIGTERM
// reach the thread that owns the call, which watches for them (under an
// emulator a signal taken by the worker ended the whole tool), while faults
// stay with the thread that makes them. The caller's own mask is as before.
#include "ornivel/chain_thread.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

namespace {

struct SeenMask {
  pthread_t thread;
  sigset_t mask;
};

void noteMask(void* context) {
  SeenMask& seen = *static_cast<SeenMask*>(context);
  seen.thread = pthread_self();
  pthread_sigmask(SIG_BLOCK, nullptr, &seen.mask);
}

TEST(ChainThread, TheWorkerBlocksTheAsynchronousSignalsAndTheCallerKeepsItsMask) {
  sigset_t before;
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, nullptr, &before), 0);
  ASSERT_EQ(sigismember(&before, SIGINT), 0);
  ornivel::ChainThread worker;
  SeenMask seen{};
  worker.start(noteMask, &seen);
  worker.finish();
  if (pthread_equal(seen.thread, pthread_self())) {
    GTEST_SKIP() << "one core: the jobs run in the calling thread";
  }
  for (const int blocked : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGCHLD}) {
    EXPECT_EQ(sigismember(&seen.mask, blocked), 1) << "signal " << blocked;
  }
  for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
    EXPECT_EQ(sigismember(&seen.mask, fault), 0) << "signal " << fault;
  }
  sigset_t after;
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, nullptr, &after), 0);
  for (int number = 1; number < 32; ++number) {
    EXPECT_EQ(sigismember(&after, number), sigismember(&before, number)) << "signal " << number;
  }
}

}  // namespace
