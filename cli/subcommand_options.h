// What the commands with subcommands (ornivel attributes size|bound,
// ornivel mus size|evaluate) share: their messages, named by the command,
// the single values of their options, and a whole write of their result to
// standard output.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "command_line.h"

namespace ornivel_cli {

// text written whole and flushed; false when the stream took less.
bool writeAll(const std::string& text, std::FILE* stream);

// One subcommand's messages: "ornivel: attributes size: ...".
struct SubcommandMessages {
  const char* group;    // "attributes"
  const char* command;  // "size"
  std::FILE* err;

  // The message with the way to the help; the status of bad input.
  int refuse(const std::string& message) const;
  // The message alone; the status given.
  int fail(const std::string& message, int status) const;
};

// The values of single options; false with the problem when one was given
// twice or a required one is missing.
struct OptionValues {
  const CommandLine& line;
  std::string problem;

  bool get(const char* name, bool required, std::string* value, bool* given);
};

// The command line of a subcommand that takes options only: false, with the
// exit in *status, when it asked for the help (helpText()) or the version,
// or was refused.
bool readOptionsOnly(const std::vector<OptionRule>& rules, const std::vector<std::string>& args,
                     const SubcommandMessages& messages, std::string (*helpText)(), std::FILE* out,
                     CommandLine* line, int* status);

// --output: a FILE that can be written, or standard output; false with the
// problem and its exit status when not.
bool readOutput(const std::string& path, bool given, std::string* problem, int* status);

}  // namespace ornivel_cli
