/*
 * Works out the bytes a call for N items takes and weighs them against the kernel's figures in
 * /proc/meminfo. callExceedsAvailableMemory decides, and can hand back the figure it compared
 * with, which describeMemoryShortfall then takes to word the refusal. Nothing is kept between
 * calls, so a check that needs the figure reads the file afresh.
 */
#include "ornivel/call_memory.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "ornivel/boundary.h"

namespace ornivel {

namespace {

// bytes in MiB to one decimal, as whole numbers: "15258.8".
void mebibytesText(std::uint64_t bytes, char* text, std::size_t size) {
  // Adding 2^19, half of the divisor 2^20, rounds to the nearest tenth: 16000000016 bytes give
  // 152588 tenths, printed as 15258.8.
  const std::uint64_t tenths = (bytes * 10 + (std::uint64_t{1} << 19)) >> 20;
  std::snprintf(text, size, "%llu.%llu", static_cast<unsigned long long>(tenths / 10),
                static_cast<unsigned long long>(tenths % 10));
}

// The value in kB of the line "name: value kB" of /proc/meminfo, or false.
bool meminfoKibibytes(const char* contents, const char* name, std::uint64_t* value) {
  const std::size_t length = std::strlen(name);
  for (const char* line = contents; *line != '\0';) {
    // The colon must follow at once, so a longer name that merely begins with this one does not
    // match.
    if (std::strncmp(line, name, length) == 0 && line[length] == ':') {
      const char* digit = line + length + 1;
      while (*digit == ' ') ++digit;
      if (*digit < '0' || *digit > '9') return false;
      std::uint64_t number = 0;
      while (*digit >= '0' && *digit <= '9')
        number = number * 10 + static_cast<unsigned>(*digit++ - '0');
      *value = number;
      return true;
    }
    const char* end = std::strchr(line, '\n');
    if (end == nullptr) break;
    line = end + 1;
  }
  return false;
}

}  // namespace

CallMemory callMemory(std::int32_t populationSize) {
  // A negative N counts as 0; converted directly it would wrap to a huge unsigned value.
  const std::uint64_t n = populationSize < 0 ? 0 : static_cast<std::uint64_t>(populationSize);
  CallMemory memory;
  memory.tableBytes = (n + 1) * sizeof(Extended);
  memory.historyBytes = n * (sizeof(Extended) + 8);
  memory.resultBytes = n * sizeof(double);
  return memory;
}

std::uint64_t availableMemoryBytes() {
  // Read with the plain system calls: the plug-ins take nothing more from
  // the C library than they must.
  const int file = ::open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
  if (file < 0) return 0;
  char contents[8192];
  std::size_t filled = 0;
  for (;;) {
    // A read may deliver only part of the file, so reading goes on until end or error, always
    // leaving one byte for the NUL.
    const ssize_t got = ::read(file, contents + filled, sizeof contents - 1 - filled);
    if (got <= 0) break;
    filled += static_cast<std::size_t>(got);
    if (filled == sizeof contents - 1) break;
  }
  ::close(file);
  contents[filled] = '\0';
  std::uint64_t available = 0;
  std::uint64_t swapFree = 0;
  if (!meminfoKibibytes(contents, "MemAvailable", &available)) return 0;
  // A missing SwapFree line leaves swapFree at 0, so the machine counts as having no swap rather
  // than as unknown.
  meminfoKibibytes(contents, "SwapFree", &swapFree);
  return (available + swapFree) * 1024;
}

bool callExceedsAvailableMemory(std::int32_t populationSize, std::uint64_t* available) {
  const std::uint64_t needed = callMemory(populationSize).totalBytes();
  // Returns before available is written. With 16-byte extended values a call takes 48N + 16 bytes,
  // so the machine is first asked at N = 5592405.
  if (needed < kMemoryAskedFromBytes) return false;
  const std::uint64_t has = availableMemoryBytes();
  if (available != nullptr) *available = has;
  return has != 0 && needed > has;
}

void describeMemoryShortfall(const char* name, std::int32_t populationSize, std::uint64_t available,
                             char* text, std::size_t size) {
  const CallMemory memory = callMemory(populationSize);
  char total[32], table[32], history[32], result[32], has[32];
  // Each figure is rounded on its own, so the printed parts may miss the printed total by a tenth
  // or so.
  mebibytesText(memory.totalBytes(), total, sizeof total);
  mebibytesText(memory.tableBytes, table, sizeof table);
  mebibytesText(memory.historyBytes, history, sizeof history);
  mebibytesText(memory.resultBytes, result, sizeof result);
  mebibytesText(available, has, sizeof has);
  std::snprintf(text, size,
                "%s = %ld needs about %s MiB (the posterior table %s, the walk's history %s and "
                "the result %s MiB), more than the %s MiB this machine has available (free "
                "memory and swap)",
                name, static_cast<long>(populationSize), total, table, history, result, has);
}

}  // namespace ornivel
