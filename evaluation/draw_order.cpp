#include "ornivel/draw_order.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "ornivel/random_generator.h"

namespace ornivel {

void drawOrder(std::int32_t populationSize, std::uint64_t seed, std::int32_t* order) {
  for (std::int32_t i = 0; i < populationSize; ++i) order[i] = i;
  Pcg32 generator = seededPcg32(seed);
  for (std::int32_t i = populationSize - 1; i > 0; --i) {
    const auto j =
        static_cast<std::int32_t>(boundedPcg32(generator, static_cast<std::uint32_t>(i) + 1u));
    const std::int32_t held = order[i];
    order[i] = order[j];
    order[j] = held;
  }
}

std::uint64_t seedFromOperatingSystem() {
  std::uint64_t seed = 0;
  auto* bytes = reinterpret_cast<unsigned char*>(&seed);
  std::size_t got = 0;
  while (got < sizeof seed) {
    const ssize_t read = getrandom(bytes + got, sizeof seed - got, 0);
    if (read < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("no seed from the operating system: ") +
                               std::strerror(errno));
    }
    got += static_cast<std::size_t>(read);
  }
  return seed;
}

}  // namespace ornivel
