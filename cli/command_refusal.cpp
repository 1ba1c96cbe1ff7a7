#include "command_refusal.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#include "ornivel/fp_environment.h"
#include "output_file.h"
#include "shown_text.h"

namespace ornivel_cli {

void refuse(std::string message, int status) { throw Refusal{status, std::move(message)}; }

int runRefusable(const std::string& command, std::FILE* err, const std::function<void()>& body) {
  int status = kExitDone;
  std::string message;
  ornivel::runInStandardFpEnvironment([&] {
    try {
      body();
    } catch (const Refusal& refusal) {
      status = refusal.status;
      message = refusal.message;
    } catch (const std::bad_alloc&) {
      status = kExitOutOfMemory;
      message = "out of memory";
    } catch (const std::length_error&) {
      status = kExitOutOfMemory;
      message = "out of memory";
    }
  });
  if (status != kExitDone) {
    const std::string line = "ornivel " + command + ": " + message + "\n";
    std::fwrite(line.data(), 1, line.size(), err);
    if (status == kExitBadInput) {
      std::fprintf(err, "Try 'ornivel %s --help' for more information.\n", command.c_str());
    }
  }
  return status;
}

std::string readWhole(const std::string& path, std::FILE* in, const char* option) {
  std::FILE* stream = path == "-" ? in : std::fopen(path.c_str(), "rb");
  const std::string shown = path == "-" ? "standard input" : "'" + shownText(path) + "'";
  if (stream == nullptr) {
    refuse(std::string("--") + option + ": cannot read " + shown + ": " + std::strerror(errno));
  }
  std::string content;
  char chunk[1 << 16];
  for (;;) {
    const std::size_t got = std::fread(chunk, 1, sizeof chunk, stream);
    content.append(chunk, got);
    if (got < sizeof chunk) break;
  }
  const bool failed = std::ferror(stream) != 0;
  const int error = errno;
  if (stream != in) std::fclose(stream);
  if (failed) {
    refuse(std::string("--") + option + ": cannot read " + shown + ": " + std::strerror(error));
  }
  return content;
}

std::uint64_t parseSeed(const std::string& text) {
  const std::string expected =
      "--seed: expected a whole number from 0 to 18446744073709551615 in digits; got " +
      quotedText(text);
  if (text.empty() || text.size() > 20) refuse(expected);
  std::uint64_t seed = 0;
  for (const char ch : text) {
    if (ch < '0' || ch > '9') refuse(expected);
    const auto digit = static_cast<std::uint64_t>(ch - '0');
    if (seed > (UINT64_MAX - digit) / 10) refuse(expected);
    seed = seed * 10 + digit;
  }
  return seed;
}

void writeOutput(const std::string& path, std::FILE* out, const std::string& text) {
  std::string problem;
  if (!writeResult(path, text, out, &problem)) refuse(problem, kExitWriteFailed);
}

}  // namespace ornivel_cli
