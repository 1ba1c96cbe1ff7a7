// How a command stops on input it cannot take: a refusal thrown with its
// message and exit status, caught where the command runs; and the reads and
// the seed every such command shares.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "tool.h"

namespace ornivel_cli {

// A refusal on the way: the message, and the exit status it ends with.
struct Refusal {
  int status;
  std::string message;
};

[[noreturn]] void refuse(std::string message, int status = kExitBadInput);

// Runs a command's body in the standard floating-point environment (every
// operation of it, reading numbers and writing them too) and ends it as it
// stopped: a refusal, or a lack of memory, becomes "ornivel COMMAND: ..." on
// err (with the way to the help for bad input) and its exit status.
// command is as the user typed it: "select", "mus worksheet", "report".
int runRefusable(const std::string& command, std::FILE* err, const std::function<void()>& body);

// The whole of path (- for in); a refusal naming --option when it cannot
// be read.
std::string readWhole(const std::string& path, std::FILE* in, const char* option);

// --seed: a whole number from 0 to 2^64 - 1 in digits.
std::uint64_t parseSeed(const std::string& text);

// The result to path (through a temporary beside it, renamed over it only
// once whole) or to standard output; a refusal when it cannot be written.
void writeOutput(const std::string& path, std::FILE* out, const std::string& text);

}  // namespace ornivel_cli
