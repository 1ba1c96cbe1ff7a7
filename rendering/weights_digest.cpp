#include "ornivel/rendering/weights_digest.h"

#include <nettle/sha2.h>

#include <cstdint>

#include "ornivel/worksheet_format.h"

namespace ornivel_rendering {

std::string sha256Hex(std::string_view bytes) {
  sha256_ctx context;
  sha256_init(&context);
  sha256_update(&context, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
  std::uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&context, sizeof digest, digest);
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (const std::uint8_t byte : digest) {
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
  }
  return out;
}

std::string priorWeightsSha256(const std::vector<double>& weights) {
  std::string text;
  for (const double weight : weights) text += ornivel::shortestDecimal(weight) + "\n";
  return sha256Hex(text);
}

}  // namespace ornivel_rendering
