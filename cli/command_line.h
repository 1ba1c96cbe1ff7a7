// Reading a command's arguments from a table of its options, with CLI11.
//
// Every long option also takes an unambiguous abbreviation (--form for
// --format) and "--name=value"; a short option takes its value attached or
// as the next argument. Negative numbers (-5, -0.5, -inf) are values, not
// options; "--" ends the options. A help or version flag ends the reading:
// it wins over everything after it. A subcommand ("ornivel plan ...") reads
// the arguments after its name with a table of its own.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace ornivel_cli {

// One option of a command.
struct OptionRule {
  char shortName;         // '\0': none
  const char* longName;   // "help" and "version" are the flags that end the reading
  const char* valueHint;  // what the value is, for messages ("a FILE"); null for a flag
};

struct CommandLine {
  enum class Request { none, help, version };
  Request request = Request::none;
  // Every value given to each option with a value, by long name, in order.
  std::map<std::string, std::vector<std::string>> values;
  // How often each other flag was given, by long name, when it was.
  std::map<std::string, std::size_t> flags;
  std::vector<std::string> positionals;  // in order
  std::string problem;                   // when not empty, the arguments are refused
};

CommandLine readCommandLine(const std::vector<OptionRule>& rules,
                            const std::vector<std::string>& args);

// The value of an option that may be given once: false (with the problem)
// when it was given more often, else true with given telling whether it was
// given at all.
bool singleValue(const CommandLine& line, const char* name, std::string* value, bool* given,
                 std::string* problem);

}  // namespace ornivel_cli
