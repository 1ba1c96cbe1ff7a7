#include "subcommand_options.h"

#include "output.h"
#include "output_file.h"
#include "shown_text.h"
#include "tool.h"

namespace ornivel_cli {

bool writeAll(const std::string& text, std::FILE* stream) {
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size() &&
         std::fflush(stream) == 0;
}

int SubcommandMessages::refuse(const std::string& message) const {
  fail(message, kExitBadInput);
  std::fprintf(err, "Try 'ornivel %s --help' for more information.\n", group);
  return kExitBadInput;
}

int SubcommandMessages::fail(const std::string& message, int status) const {
  const std::string line = std::string("ornivel: ") + group + " " + command + ": " + message + "\n";
  std::fwrite(line.data(), 1, line.size(), err);
  return status;
}

bool OptionValues::get(const char* name, bool required, std::string* value, bool* given) {
  bool g = false;
  if (!singleValue(line, name, value, &g, &problem)) return false;
  if (required && !g) {
    problem = std::string("--") + name + ": expected a value; this option is required";
    return false;
  }
  if (given != nullptr) *given = g;
  return true;
}

bool readOptionsOnly(const std::vector<OptionRule>& rules, const std::vector<std::string>& args,
                     const SubcommandMessages& messages, std::string (*helpText)(), std::FILE* out,
                     CommandLine* line, int* status) {
  *line = readCommandLine(rules, args);
  if (!line->problem.empty()) {
    *status = messages.refuse(line->problem);
    return false;
  }
  if (line->request != CommandLine::Request::none) {
    const std::string text =
        line->request == CommandLine::Request::help ? helpText() : versionText();
    *status = writeAll(text, out) ? kExitDone : kExitWriteFailed;
    return false;
  }
  if (!line->positionals.empty()) {
    *status = messages.refuse("takes only options; got " + quotedText(line->positionals.front()));
    return false;
  }
  return true;
}

bool readOutput(const std::string& path, bool given, std::string* problem, int* status) {
  if (given && path.empty()) {
    *problem = "--output: expected a FILE (or - for standard output)";
    *status = kExitBadInput;
    return false;
  }
  if (!checkResultDestination(path, problem)) {
    *status = kExitWriteFailed;
    return false;
  }
  return true;
}

}  // namespace ornivel_cli
