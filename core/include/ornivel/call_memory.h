// The memory a boundary computation holds, and whether the machine has it.
//
// A call holds the posterior table of N+1 extended values, the window walk's
// history (the pending normaliser and the record of each step: about one
// extended value and 8 bytes per item) and the result of N doubles. Asked
// before anything of the size of N exists, this lets every front end refuse
// a call that cannot fit at once, with the figures, instead of starting one
// that grows until the machine runs out. Whole-number arithmetic only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ornivel {

struct CallMemory {
  std::uint64_t tableBytes = 0;
  std::uint64_t historyBytes = 0;
  std::uint64_t resultBytes = 0;
  std::uint64_t totalBytes() const { return tableBytes + historyBytes + resultBytes; }
};

CallMemory callMemory(std::int32_t populationSize);

// What the machine can still give: the memory available without swapping
// plus the free swap (the kernel's MemAvailable and SwapFree); 0 when that
// cannot be read.
std::uint64_t availableMemoryBytes();

// Below this the machine is not asked: no call that small is hopeless.
constexpr std::uint64_t kMemoryAskedFromBytes = std::uint64_t{256} << 20;

// Whether callMemory(N) exceeds what the machine has available. false for a
// call below kMemoryAskedFromBytes and when the available memory is unknown.
// available, when not null, receives the figure compared with.
bool callExceedsAvailableMemory(std::int32_t populationSize, std::uint64_t* available = nullptr);

// With name "N": "N = 1000000000 needs about 45776.4 MiB (the posterior table 15258.8, the
// walk's history 22888.2 and the result 7629.4 MiB), more than the 20480.0
// MiB this machine has available (free memory and swap)", into text (always
// ended with a NUL within size).
void describeMemoryShortfall(const char* name, std::int32_t populationSize, std::uint64_t available,
                             char* text, std::size_t size);

}  // namespace ornivel
