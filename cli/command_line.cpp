#include "command_line.h"

#include <CLI/CLI.hpp>
#include <string_view>

#include "number_parsing.h"
#include "shown_text.h"

namespace ornivel_cli {

namespace {

using Request = CommandLine::Request;

// An argument that starts with '-' is a value when it reads as a number or
// at least starts like one ("-5x" is a malformed value, not an option).
bool looksLikeValue(const std::string& arg) {
  if (arg.size() < 2 || arg[0] != '-') return true;
  if (arg[1] == '-') return false;
  const char second = arg[1];
  if ((second >= '0' && second <= '9') || second == '.') return true;
  return parseNumber(arg).ok;  // -inf, -nan, -infinity
}

const OptionRule* findShort(const std::vector<OptionRule>& rules, char name) {
  for (const OptionRule& rule : rules) {
    if (rule.shortName != '\0' && rule.shortName == name) return &rule;
  }
  return nullptr;
}

// The option a long name stands for: itself, or the one option it is the
// start of. ambiguous lists the candidates when there are several.
const OptionRule* findLong(const std::vector<OptionRule>& rules, std::string_view name,
                           std::string* ambiguous) {
  if (name.empty()) return nullptr;
  std::vector<const OptionRule*> starts;
  for (const OptionRule& rule : rules) {
    const std::string_view full = rule.longName;
    if (full == name) return &rule;
    if (full.substr(0, name.size()) == name) starts.push_back(&rule);
  }
  if (starts.size() == 1) return starts.front();
  for (const OptionRule* rule : starts) {
    *ambiguous += (ambiguous->empty() ? "--" : " or --") + std::string(rule->longName);
  }
  return nullptr;
}

struct Spelled {
  std::vector<std::string> args;  // long options written out in full
  Request request = Request::none;
  std::string problem;
};

// What the parser leaves to us: abbreviated long options are written out,
// an option that lacks its value is named, and --help or --version ends the
// reading. Values that follow an option are passed on untouched.
Spelled spellOut(const std::vector<OptionRule>& rules, const std::vector<std::string>& args) {
  Spelled out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      out.args.insert(out.args.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
      return out;
    }
    if (looksLikeValue(arg)) {
      out.args.push_back(arg);
      continue;
    }
    const OptionRule* rule = nullptr;
    bool valueAttached = false;
    std::string written = arg;
    if (arg[1] == '-') {
      const std::size_t equals = arg.find('=');
      const std::string name = arg.substr(2, equals == std::string::npos ? equals : equals - 2);
      std::string ambiguous;
      rule = findLong(rules, name, &ambiguous);
      if (!ambiguous.empty()) {
        out.problem = "ambiguous option " + quotedText(arg) + ": it could be " + ambiguous;
        return out;
      }
      if (rule != nullptr) {
        written = "--" + std::string(rule->longName);
        if (equals != std::string::npos) {
          valueAttached = true;
          if (rule->valueHint != nullptr && equals + 1 == arg.size()) {
            out.problem = written + ": expected " + rule->valueHint + " after '='";
            return out;
          }
          written += arg.substr(equals);
        }
      }
    } else {
      rule = findShort(rules, arg[1]);
      valueAttached = arg.size() > 2;
    }
    if (rule == nullptr) {
      out.args.push_back(arg);  // an unknown option, named after parsing
      continue;
    }
    if (rule->valueHint == nullptr) {
      // A flag: "--help=x" is a mistake; "-hV" asks for the help first.
      if (arg[1] == '-' && valueAttached) {
        out.problem =
            "--" + std::string(rule->longName) + ": takes no value; got " + quotedText(arg);
        return out;
      }
      if (rule->longName == std::string_view("help")) out.request = Request::help;
      if (rule->longName == std::string_view("version")) out.request = Request::version;
      if (out.request != Request::none) return out;
    }
    out.args.push_back(written);
    if (rule->valueHint != nullptr && !valueAttached) {
      if (i + 1 == args.size()) {
        out.problem =
            "--" + std::string(rule->longName) + ": expected " + rule->valueHint + " after it";
        return out;
      }
      out.args.push_back(args[++i]);
    }
  }
  return out;
}

}  // namespace

CommandLine readCommandLine(const std::vector<OptionRule>& rules,
                            const std::vector<std::string>& args) {
  CommandLine line;
  const Spelled spelled = spellOut(rules, args);
  line.problem = spelled.problem;
  line.request = spelled.request;
  if (!line.problem.empty() || line.request != Request::none) return line;

  CLI::App app("ornivel");
  app.set_help_flag();  // --help is ours: the help text, and it wins over errors
  app.allow_extras();   // the positional values come back in order, with unknown options
  std::string known;
  for (const OptionRule& rule : rules) {
    const std::string longName = std::string("--") + rule.longName;
    const std::string names =
        rule.shortName == '\0' ? longName : std::string("-") + rule.shortName + "," + longName;
    if (rule.valueHint != nullptr) {
      app.add_option(names)->expected(1)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    } else {
      app.add_flag(names);
    }
    known +=
        (known.empty() ? "" : ", ") +
        (rule.shortName == '\0' ? longName : std::string("-") + rule.shortName + "/" + longName);
  }
  // CLI11 takes the arguments in reverse order.
  std::vector<std::string> reversed(spelled.args.rbegin(), spelled.args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& error) {
    line.problem = shownText(error.what());
    return line;
  }

  bool optionsEnded = false;
  for (const std::string& arg : app.remaining()) {
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && !looksLikeValue(arg)) {
      line.problem = "unknown option " + quotedText(arg) + " (options are " + known +
                     "; use -- before values that start with '-')";
      return line;
    } else {
      line.positionals.push_back(arg);
    }
  }
  for (const OptionRule& rule : rules) {
    const CLI::Option* option = app.get_option(std::string("--") + rule.longName);
    if (option->count() == 0) continue;
    if (rule.valueHint != nullptr) {
      line.values[rule.longName] = option->results();
    } else {
      line.flags[rule.longName] = option->count();
    }
  }
  return line;
}

// The value of an option given at most once: false when it was given more
// often, else true with given telling whether it was given at all.
bool singleValue(const CommandLine& line, const char* name, std::string* value, bool* given,
                 std::string* problem) {
  const auto found = line.values.find(name);
  *given = found != line.values.end();
  if (!*given) return true;
  if (found->second.size() > 1) {
    *problem = std::string("--") + name + ": given more than once";
    return false;
  }
  *value = found->second.front();
  return true;
}

}  // namespace ornivel_cli
