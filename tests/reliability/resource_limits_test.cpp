// A call whose posterior table cannot be had: on every front end it ends in
// that front end's out-of-memory error, and the same process goes on to make
// good calls, under the lowered limit and after it is lifted.
//
// The limit on the address space is set just above what the process holds
// plus the result, so the result can be had and the table cannot. Nothing
// large is ever touched: the result's pages stay unwritten.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "emulated_build.h"
#include "ornivel/boundary.h"
#include "ornivel/error_catalogue.h"
#include "plugin_session.h"
#include "process_memory.h"
#include "run_process.h"
#include "sanitized_build.h"
#include "tool.h"

namespace {

using ornivel_test::kEmulated;
using ornivel_test::kSanitized;

// An emulator (qemu-user) keeps a program's setrlimit(RLIMIT_AS) to itself,
// since the limit would bind the emulator's own memory: the limit these
// tests lower does not bind there.
constexpr const char* kLimitDoesNotBind =
    "the emulator does not pass an address-space limit on to the program";

constexpr long long kMiB = 1024 * 1024;
constexpr long long kHeadroom = 64 * kMiB;

// The largest N at which the result still fits this word size's address
// space beside a running program: N = 2^31 - 1 (a 16 GiB result, a 32 GiB
// table) on x86-64; on IA-32 a result of N doubles near 2^31 cannot exist,
// so N = 2^27 (a 1 GiB result, a 1.5 GiB table).
#if defined(__x86_64__)
constexpr std::int32_t kTableTooLarge = 2147483647;
#else
constexpr std::int32_t kTableTooLarge = 134217728;
#endif
constexpr long long kResultBytes = static_cast<long long>(kTableTooLarge) * 8;

const std::vector<double> kGoodResult = {2, 2, 3, 3, 3, 3, 3, 3, 3, 3};  // N = 10, 20 %, 5 %

// Lowers the address-space limit to what the process holds now plus extra
// bytes, for the lifetime of the object.
class AddressSpaceLimit {
 public:
  explicit AddressSpaceLimit(long long extra) {
    getrlimit(RLIMIT_AS, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = static_cast<rlim_t>(ornivel_test::processStatusBytes("VmSize") + extra);
    ok_ = setrlimit(RLIMIT_AS, &lowered) == 0;
  }
  ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &saved_); }
  AddressSpaceLimit(const AddressSpaceLimit&) = delete;
  AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;
  bool ok() const { return ok_; }

 private:
  rlimit saved_{};
  bool ok_ = false;
};

std::vector<double> goodLibraryCall() {
  std::vector<double> boundary(10);
  ornivel::computeBoundary({10, 20, 5, nullptr}, boundary.data());
  return boundary;
}

TEST(ResourceLimits, LibraryThrowsBadAllocAndStaysUsable) {
  if (kSanitized) GTEST_SKIP() << "a sanitizer's shadow memory does not fit an address-space limit";
  if (kEmulated) GTEST_SKIP() << kLimitDoesNotBind;
  // The caller's buffer for N doubles, reserved and never touched.
  const std::size_t bytes = static_cast<std::size_t>(kResultBytes);
  void* mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  auto* boundary = static_cast<double*>(mapped);
  {
    const AddressSpaceLimit limit(kHeadroom);
    ASSERT_TRUE(limit.ok());
    const ornivel::BoundaryParams params{kTableTooLarge, 50, 5, nullptr};
    EXPECT_THROW(ornivel::computeBoundary(params, boundary), std::bad_alloc);
    // Nothing was written before the failure.
    EXPECT_EQ(boundary[0], 0.0);
    EXPECT_EQ(boundary[kTableTooLarge - 1], 0.0);
    EXPECT_EQ(goodLibraryCall(), kGoodResult);
  }
  munmap(mapped, bytes);
  EXPECT_EQ(goodLibraryCall(), kGoodResult);
}

ornivel_test::HostCall hostCall(double n) {
  return {{ornivel_test::scalarInput(n), ornivel_test::scalarInput(n == 10 ? 20 : 50),
           ornivel_test::scalarInput(5)},
          1};
}

TEST(ResourceLimits, PluginRaisesOutOfMemoryAndStaysUsable) {
  if (kSanitized) GTEST_SKIP() << "a sanitizer's shadow memory does not fit an address-space limit";
  if (kEmulated) GTEST_SKIP() << kLimitDoesNotBind;
  const ornivel_test::PluginSession session(ORNIVEL_PLUGIN);
  ASSERT_EQ(session.loadError(), "");
  const long long residentBefore = ornivel_test::processStatusBytes("VmRSS");
  {
    // A table that cannot exist is refused before the result is created.
    const AddressSpaceLimit limit(kResultBytes + kHeadroom);
    ASSERT_TRUE(limit.ok());
    const ornivel_test::HostCallResult failed = session.call(hostCall(kTableTooLarge));
    EXPECT_TRUE(failed.failed);
    EXPECT_EQ(failed.identifier, ornivel::errorIdentifier(ornivel::ErrorKind::outOfMemory))
        << failed.message;
    EXPECT_NE(failed.message.find("N = " + std::to_string(kTableTooLarge)), std::string::npos)
        << failed.message;
    EXPECT_FALSE(failed.hasResult);
    EXPECT_EQ(session.call(hostCall(10)).values, kGoodResult);
  }
  {
    // At N = 2^31 - 1 the table cannot exist in any address space of this
    // word size (on IA-32 not even the result could); refused the same way.
    const ornivel_test::HostCallResult failed = session.call(hostCall(2147483647));
    EXPECT_EQ(failed.identifier, "Ornivel:outOfMemory") << failed.message;
    EXPECT_FALSE(failed.hasResult);
  }
  EXPECT_EQ(session.call(hostCall(10)).values, kGoodResult);
  // Nothing of the size of N was ever touched.
  EXPECT_LT(ornivel_test::processStatusBytes("VmRSS") - residentBefore, 16 * kMiB);
}

// A table that could exist alone but not beside the result: the result is
// created first, as for every call that can run, and the table then fails
// inside the computation. The result is already in the output slot and the
// host frees it.
TEST(ResourceLimits, TableFailingAfterTheResultLeavesTheResultToTheHost) {
  if (kSanitized) GTEST_SKIP() << "a sanitizer's shadow memory does not fit an address-space limit";
  if (kEmulated) GTEST_SKIP() << kLimitDoesNotBind;
  const ornivel_test::PluginSession session(ORNIVEL_PLUGIN);
  ASSERT_EQ(session.loadError(), "");
  constexpr std::int32_t n = 1 << 26;  // a 512 MiB result; the table 1 GiB or 768 MiB
  const long long tableBytes = (static_cast<long long>(n) + 1) * sizeof(ornivel::Extended);
  {
    const AddressSpaceLimit limit(tableBytes + kHeadroom);
    ASSERT_TRUE(limit.ok());
    const ornivel_test::HostCallResult failed = session.call(hostCall(n));
    EXPECT_TRUE(failed.failed);
    EXPECT_EQ(failed.identifier, "Ornivel:outOfMemory") << failed.message;
    EXPECT_TRUE(failed.hasResult);
    EXPECT_EQ(session.call(hostCall(10)).values, kGoodResult);
  }
  EXPECT_EQ(session.call(hostCall(10)).values, kGoodResult);
}

TEST(ResourceLimits, RunnerReportsOutOfMemory) {
  if (kSanitized) GTEST_SKIP() << "a sanitizer's shadow memory does not fit an address-space limit";
  // The runner itself holds a few MiB; the limit is absolute.
  const long long limit = kResultBytes + 256 * kMiB;
  const ornivel_test::ProcessResult run =
      ornivel_test::runProcess({ORNIVEL_HOST, "--memory-limit", std::to_string(limit), "--",
                                ORNIVEL_PLUGIN, std::to_string(kTableTooLarge), "50", "5"});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.out, "");
  const std::string expected =
      std::string(ornivel::errorIdentifier(ornivel::ErrorKind::outOfMemory)) + ": ";
  EXPECT_EQ(run.err.rfind(expected, 0), 0u) << run.err;
}

struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

std::string contents(std::FILE* file) {
  std::string text;
  std::rewind(file);
  char chunk[4096];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
  return text;
}

// The tool's body called in this process, under the limit.
ToolRun runToolInProcess(const std::vector<std::string>& args, long long limitExtra) {
  std::FILE* in = std::tmpfile();
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  ToolRun run;
  if (in == nullptr || out == nullptr || err == nullptr) return run;
  {
    const AddressSpaceLimit limit(limitExtra);
    if (limit.ok()) run.status = ornivel_cli::runTool(args, in, out, err);
  }
  run.out = contents(out);
  run.err = contents(err);
  std::fclose(in);
  std::fclose(out);
  std::fclose(err);
  return run;
}

TEST(ResourceLimits, ToolExitsWithOutOfMemoryAndStaysUsable) {
  if (kSanitized) GTEST_SKIP() << "a sanitizer's shadow memory does not fit an address-space limit";
  if (kEmulated) GTEST_SKIP() << kLimitDoesNotBind;
  std::vector<std::int32_t> populations = {kTableTooLarge};
  // On IA-32 the boundary of 2^31 - 1 doubles cannot be had either.
  if (kTableTooLarge != 2147483647) populations.push_back(2147483647);
  for (const std::int32_t n : populations) {
    const std::string text = std::to_string(n);
    const ToolRun run =
        runToolInProcess({"--format", "values", text, "50", "5"}, kResultBytes + kHeadroom);
    EXPECT_EQ(run.status, ornivel_cli::kExitOutOfMemory) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("ornivel: out of memory: N = " + text, 0), 0u) << run.err;
    const ToolRun next = runToolInProcess({"--format", "values", "10", "20", "5"}, kHeadroom);
    EXPECT_EQ(next.status, ornivel_cli::kExitDone) << next.err;
    EXPECT_EQ(next.out, "2 2 3 3 3 3 3 3 3 3\n");
  }
}

}  // namespace
