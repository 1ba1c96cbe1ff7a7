// The x87 arithmetic the walk relies on, held to stored bits.
//
// The boundary's bits are decisions on sums of 80-bit numbers. Where the
// IA-32 build's programs run under an emulator, the emulator's x87 is what
// every IA-32 test measures, so before any of them this program compares its
// results with bits stored from the hardware:
//   - addition, subtraction, multiplication and division of 80-bit numbers,
//     each at the 64-bit significand (the walk's precision) and at the 53-bit
//     significand with the 80-bit exponent range, round to nearest, ties to
//     even, on values near overflow, near the least normal number, subnormal,
//     infinite and NaN, and on values of every exponent;
//   - comparisons, ordered and unordered;
//   - conversions to double (a store rounds; overflow and subnormal results)
//     and from double, to and from 64-bit integers, and the floor;
//   - the logarithms and powers of two the walk's bounds use, held to the
//     relative error its margins cover (2^-61) rather than to the bit;
//   - the saving, standardising and restoring of the floating-point
//     environment around a call: the caller's control word (unmasked
//     exceptions, another rounding and precision) and exception flags come
//     back, and the flags raised inside do not.
//
// Usage:
//   x87_check TABLE       compares with TABLE; exit 0 when every case agrees
//   x87_check --write     prints the table (run where the hardware runs it)
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ornivel/fp_environment.h"

namespace {

using Extended = long double;

struct Bits80 {
  std::uint16_t signExponent;
  std::uint64_t significand;
};

Extended fromBits(Bits80 bits) {
  unsigned char bytes[sizeof(Extended)] = {};
  std::memcpy(bytes, &bits.significand, 8);
  std::memcpy(bytes + 8, &bits.signExponent, 2);
  Extended value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

std::string hex80(Extended value) {
  unsigned char bytes[sizeof(Extended)];
  std::memcpy(bytes, &value, sizeof value);
  std::uint64_t significand = 0;
  std::uint16_t signExponent = 0;
  std::memcpy(&significand, bytes, 8);
  std::memcpy(&signExponent, bytes + 8, 2);
  char text[32];
  std::snprintf(text, sizeof text, "%04x:%016llx", static_cast<unsigned>(signExponent),
                static_cast<unsigned long long>(significand));
  return text;
}

std::string hex64(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

std::string hexDouble(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return hex64(bits);
}

std::uint16_t controlWord() {
  std::uint16_t control;
  __asm__ volatile("fnstcw %0" : "=m"(control) : : "memory");
  return control;
}

void setControlWord(std::uint16_t control) {
  __asm__ volatile("fldcw %0" : : "m"(control) : "memory");
}

std::uint16_t statusWord() {
  std::uint16_t status;
  __asm__ volatile("fnstsw %0" : "=m"(status) : : "memory");
  return status;
}

void clearFlags() { __asm__ volatile("fnclex" : : : "memory"); }

constexpr std::uint16_t kControl64 = 0x037F;  // 64-bit significand, nearest, masked
constexpr std::uint16_t kControl53 = 0x027F;  // 53-bit significand, nearest, masked

// The operands: edges of the format and values of every exponent.
std::vector<Extended> operands() {
  std::vector<Extended> values = {
      fromBits({0x3FFF, 0x8000000000000000ULL}),  // 1
      fromBits({0x3FFF, 0x8000000000000001ULL}),  // 1 + 2^-63
      fromBits({0x3FFF, 0x8000000000000400ULL}),  // 1 + 2^-53: a tie at 53 bits
      fromBits({0x3FFF, 0x8000000000000C00ULL}),  // 1 + 3 * 2^-53
      fromBits({0xBFFE, 0xAAAAAAAAAAAAAAABULL}),  // -2/3
      fromBits({0x3FC0, 0x8000000000000000ULL}),  // 2^-63
      fromBits({0x3FBF, 0x8000000000000000ULL}),  // 2^-64: a tie at 64 bits beside 1
      fromBits({0x7FFE, 0xFFFFFFFFFFFFFFFFULL}),  // the largest finite
      fromBits({0x7FFE, 0xC000000000000000ULL}),  // 1.5 * 2^16383
      fromBits({0x0001, 0x8000000000000000ULL}),  // the least normal, 2^-16382
      fromBits({0x0001, 0xC000000000000001ULL}),
      fromBits({0x0000, 0x0000000000000001ULL}),  // the least subnormal, 2^-16445
      fromBits({0x0000, 0x4000000000000003ULL}),  // a subnormal
      fromBits({0x8000, 0x0000000000000000ULL}),  // -0
      fromBits({0x7FFF, 0x8000000000000000ULL}),  // +infinity
      fromBits({0x7FFF, 0xC000000000000000ULL}),  // a quiet NaN
      fromBits({0x43FE, 0xFFFFFFFFFFFFF800ULL}),  // just below 2^1024 in double's terms
      fromBits({0x3C01, 0x8000000000000000ULL}),  // 2^-1022, double's least normal
      fromBits({0x3BCD, 0x8000000000000000ULL}),  // 2^-1074, double's least subnormal
  };
  // Pseudo-random values of every exponent (a fixed linear congruential
  // sequence), both signs.
  std::uint64_t state = 0x9E3779B97F4A7C15ULL;
  for (int k = 0; k < 9; ++k) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    const std::uint64_t significand = state | 0x8000000000000000ULL;
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    const auto exponent = static_cast<std::uint16_t>(1 + (state >> 33) % 0x7FFD);
    const auto sign = static_cast<std::uint16_t>((k % 2) << 15);
    values.push_back(fromBits({static_cast<std::uint16_t>(sign | exponent), significand}));
  }
  return values;
}

// The same values near 1, where the walk's sums live.
std::vector<Extended> operandsNearOne() {
  std::vector<Extended> values;
  std::uint64_t state = 12345;
  for (int k = 0; k < 8; ++k) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    const std::uint64_t significand = state | 0x8000000000000000ULL;
    const auto exponent =
        static_cast<std::uint16_t>(0x3FFF - 70 + static_cast<int>(state >> 58) * 2);
    values.push_back(fromBits({exponent, significand}));
  }
  return values;
}

volatile Extended gA;
volatile Extended gB;
volatile Extended gResult;
volatile double gDouble;

Extended operate(char op, Extended a, Extended b, std::uint16_t control) {
  gA = a;
  gB = b;
  setControlWord(control);
  switch (op) {
    case '+':
      gResult = gA + gB;
      break;
    case '-':
      gResult = gA - gB;
      break;
    case '*':
      gResult = gA * gB;
      break;
    default:
      gResult = gA / gB;
      break;
  }
  setControlWord(kControl64);
  return gResult;
}

// Every case as name -> stored text; "~" before a value marks a result held
// to a relative error of 2^-61.
using Table = std::vector<std::pair<std::string, std::string>>;

void arithmetic(Table& table) {
  const std::vector<Extended> values = operands();
  std::vector<Extended> near = operandsNearOne();
  for (const auto& [name, control] :
       {std::pair<const char*, std::uint16_t>{"p64", kControl64}, {"p53", kControl53}}) {
    for (const char op : {'+', '-', '*', '/'}) {
      for (std::size_t i = 0; i < values.size(); ++i) {
        for (std::size_t j = 0; j < values.size(); ++j) {
          table.emplace_back(
              std::string(name) + " " + op + " " + std::to_string(i) + " " + std::to_string(j),
              hex80(operate(op, values[i], values[j], control)));
        }
      }
      for (std::size_t i = 0; i < near.size(); ++i) {
        for (std::size_t j = 0; j < near.size(); ++j) {
          table.emplace_back(
              std::string(name) + " " + op + " near " + std::to_string(i) + " " + std::to_string(j),
              hex80(operate(op, near[i], near[j], control)));
        }
      }
    }
  }
  // A chain of additions as the walk sums its entries, at the 64-bit
  // significand: each addition rounds.
  Extended sum = 0.0L;
  for (std::size_t k = 0; k < 200; ++k) {
    const Extended entry = operate('*', near[k % near.size()], values[k % 7], kControl64);
    sum = operate('+', sum, entry, kControl64);
  }
  table.emplace_back("chain 200", hex80(sum));
}

void comparisons(Table& table) {
  const std::vector<Extended> values = operands();
  for (std::size_t i = 0; i < values.size(); ++i) {
    std::string codes;
    for (std::size_t j = 0; j < values.size(); ++j) {
      gA = values[i];
      gB = values[j];
      const int code = (gA < gB ? 1 : 0) | (gA == gB ? 2 : 0) | (gA > gB ? 4 : 0) |
                       (std::isunordered(gA, gB) ? 8 : 0) | (gA <= gB ? 16 : 0);
      codes += "0123456789abcdefghijklmnopqrstuv"[code];
    }
    table.emplace_back("compare " + std::to_string(i), codes);
  }
}

void conversions(Table& table) {
  std::vector<Extended> values = operands();
  const std::vector<Extended> near = operandsNearOne();
  values.insert(values.end(), near.begin(), near.end());
  // Ties and near-ties at double's precision, and at its subnormal edge.
  values.push_back(fromBits({0x3FFF, 0x8000000000000400ULL}));
  values.push_back(fromBits({0x3FFF, 0x8000000000000C00ULL}));
  values.push_back(fromBits({0x3FFF, 0x80000000000007FFULL}));
  values.push_back(fromBits({0x3BCC, 0x8000000000000000ULL}));  // 2^-1075: a tie with 0
  values.push_back(fromBits({0x3BCC, 0x8000000000000001ULL}));
  values.push_back(fromBits({0x3BCD, 0xC000000000000000ULL}));  // 1.5 * 2^-1074
  values.push_back(fromBits({0x43FE, 0xFFFFFFFFFFFFFC00ULL}));  // a tie with 2^1024
  for (std::size_t i = 0; i < values.size(); ++i) {
    gA = values[i];
    gDouble = static_cast<double>(gA);
    const double rounded = gDouble;
    table.emplace_back("to double " + std::to_string(i), hexDouble(rounded));
    gResult = static_cast<Extended>(gDouble);
    table.emplace_back("from double " + std::to_string(i), hex80(gResult));
  }
  const std::vector<long long> integers = {
      0, 1, -1, 3, 2147483647, 4294967297, -(1LL << 62), (1LL << 53) + 1, 9223372036854775807LL};
  for (std::size_t i = 0; i < integers.size(); ++i) {
    volatile long long integer = integers[i];
    gResult = static_cast<Extended>(integer);
    table.emplace_back("from integer " + std::to_string(i), hex80(gResult));
  }
  const std::vector<Extended> toTruncate = {
      fromBits({0x3FFF, 0xC000000000000000ULL}),  // 1.5
      fromBits({0xC000, 0xE000000000000000ULL}),  // -3.5
      fromBits({0x403D, 0xFFFFFFFFFFFFFFFFULL}),  // 2^63 - 1 less a bit
      fromBits({0x401E, 0x8000000000000001ULL}),  // 2^31 + 2^-32
      fromBits({0x3FFE, 0xFFFFFFFFFFFFFFFFULL}),  // just below 1
  };
  for (std::size_t i = 0; i < toTruncate.size(); ++i) {
    gA = toTruncate[i];
    volatile long long integer = static_cast<long long>(gA);
    table.emplace_back("to integer " + std::to_string(i),
                       hex64(static_cast<std::uint64_t>(integer)));
    gResult = std::floor(gA);
    table.emplace_back("floor " + std::to_string(i), hex80(gResult));
  }
}

void logarithms(Table& table) {
  std::vector<Extended> values = operandsNearOne();
  values.push_back(3.0L);
  values.push_back(fromBits({0x0001, 0x8000000000000000ULL}));
  values.push_back(fromBits({0x7FFE, 0xFFFFFFFFFFFFFFFFULL}));
  values.push_back(fromBits({0x400C, 0xF423F00000000000ULL}));  // 999999 / 8
  for (std::size_t i = 0; i < values.size(); ++i) {
    gA = values[i];
    gResult = std::log2(gA);
    table.emplace_back("log2 " + std::to_string(i), "~" + hex80(gResult));
    gResult = std::log(gA);
    table.emplace_back("log " + std::to_string(i), "~" + hex80(gResult));
  }
  for (const Extended x :
       {-16400.5L, -16382.25L, -1074.75L, -63.125L, -1.0L / 3.0L, 0.0L, 0.75L, 1000.5L, 16383.5L}) {
    gA = x;
    gResult = std::exp2(gA);
    table.emplace_back("exp2 " + std::to_string(static_cast<double>(x)), "~" + hex80(gResult));
  }
}

// A caller's environment around a call, given back as it was.
void environment(Table& table) {
  struct Caller {
    const char* name;
    std::uint16_t control;
  };
  const std::vector<Caller> callers = {
      {"standard", 0x037F},
      {"zero divide and invalid unmasked", 0x037A},
      {"53 bits, toward zero", 0x0E7F},
      {"24 bits, upward", 0x087F},
      {"everything unmasked, downward", 0x0740},
  };
  for (const Caller& caller : callers) {
    clearFlags();
    // A flag of the caller's own, raised while masked: inexact from 1 / 3.
    gA = 1.0L;
    gB = 3.0L;
    gResult = gA / gB;
    // A caller cannot hold a flag that its control word unmasks: the next
    // waiting instruction would trap.
    if ((caller.control & 0x20) == 0) clearFlags();
    const std::uint16_t callersFlags = statusWord() & 0x3F;
    setControlWord(caller.control);
    ornivel::FpEnvironment saved;
    ornivel::enterStandardFpEnvironment(saved);
    const std::uint16_t inside = controlWord();
    const std::uint16_t insideFlags = statusWord() & 0x3F;
    // Inside: a zero divide, an invalid operation, an overflow and an
    // underflow, all masked, and a sum at the 64-bit significand.
    gA = 1.0L;
    gB = 0.0L;
    gResult = gA / gB;
    gResult = gB / gB;
    gA = fromBits({0x7FFE, 0xFFFFFFFFFFFFFFFFULL});
    gResult = gA * gA;
    gA = fromBits({0x0001, 0x8000000000000000ULL});
    gResult = gA * gA;
    gA = 1.0L;
    gB = fromBits({0x3FC0, 0x8000000000000000ULL});
    gResult = gA + gB;
    const Extended sumInside = gResult;
    const std::uint16_t raisedInside = statusWord() & 0x3F;
    ornivel::restoreFpEnvironment(saved);
    const std::uint16_t after = controlWord();
    const std::uint16_t afterFlags = statusWord() & 0x3F;
    setControlWord(kControl64);
    clearFlags();
    char text[96];
    std::snprintf(text, sizeof text,
                  "in %04x flags %02x raised %02x out %04x flags %02x caller %02x %s", inside,
                  insideFlags, raisedInside, after, afterFlags, callersFlags,
                  hex80(sumInside).c_str());
    table.emplace_back(std::string("environment ") + caller.name, text);
  }
}

Table computeTable() {
  Table table;
  arithmetic(table);
  comparisons(table);
  conversions(table);
  logarithms(table);
  environment(table);
  return table;
}

// The value of a "ssss:mmmmmmmmmmmmmmmm" text.
Extended parseHex80(const std::string& text) {
  Bits80 bits{};
  bits.signExponent = static_cast<std::uint16_t>(std::stoul(text.substr(0, 4), nullptr, 16));
  bits.significand = std::stoull(text.substr(5), nullptr, 16);
  return fromBits(bits);
}

bool closeEnough(const std::string& expected, const std::string& got) {
  if (expected == got) return true;
  if (expected.size() < 2 || expected[0] != '~' || got.size() < 2 || got[0] != '~') return false;
  const Extended e = parseHex80(expected.substr(1));
  const Extended g = parseHex80(got.substr(1));
  if (!std::isfinite(e) || !std::isfinite(g)) return false;
  return std::fabs(g - e) <= std::fabs(e) * 0x1p-61L;
}

}  // namespace

int main(int argc, char** argv) {
  setControlWord(kControl64);
  clearFlags();
  const Table table = computeTable();
  if (argc == 2 && std::strcmp(argv[1], "--write") == 0) {
    for (const auto& [name, value] : table) std::printf("%s = %s\n", name.c_str(), value.c_str());
    return 0;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: x87_check TABLE | x87_check --write\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "x87 check: cannot read %s\n", argv[1]);
    return 2;
  }
  std::map<std::string, std::string> stored;
  for (std::string line; std::getline(in, line);) {
    const std::size_t equals = line.find(" = ");
    if (line.empty() || line[0] == '#' || equals == std::string::npos) continue;
    stored[line.substr(0, equals)] = line.substr(equals + 3);
  }
  std::size_t differ = 0;
  for (const auto& [name, value] : table) {
    const auto found = stored.find(name);
    if (found == stored.end()) {
      std::fprintf(stderr, "x87 check: %s: no stored bits\n", name.c_str());
      ++differ;
    } else if (!closeEnough(found->second, value)) {
      std::fprintf(stderr, "x87 check: %s: stored %s, computed %s\n", name.c_str(),
                   found->second.c_str(), value.c_str());
      ++differ;
    }
  }
  if (stored.size() != table.size()) {
    std::fprintf(stderr, "x87 check: %zu stored cases, %zu computed\n", stored.size(),
                 table.size());
    ++differ;
  }
  if (differ != 0) {
    std::fprintf(stderr,
                 "x87 check FAILED: %zu of %zu cases differ from the stored bits; this machine's "
                 "(or emulator's) x87 arithmetic is not the one the results were checked with, "
                 "and no IA-32 result of it can be trusted\n",
                 differ, table.size());
    return 1;
  }
  std::printf("x87 check: %zu cases agree with the stored bits\n", table.size());
  return 0;
}
