#include "serve_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include "command_line.h"
#include "output.h"
#include "shown_text.h"
#include "tool.h"
#include "watching.h"
#if ORNIVEL_HAVE_SERVER
#include "ornivel/server/server.h"
#endif

namespace ornivel_cli {

namespace {

const std::vector<OptionRule> kServeOptions = {
    {'p', "port", "a PORT: a whole number from 0 to 65535"},
    {'a', "host", "an ADDRESS to listen on"},
    {'\0', "allow-host", "a NAME requests may give in their Host header"},
    {'O', "open", nullptr},
    {'m', "max-population", "the largest N, a whole number from 1 up"},
    {'j', "workers", "a COUNT of computations at once"},
    {'q', "queue", "a COUNT of computations waiting"},
    {'t', "threads", "a COUNT of cores all computations use"},
    {'\0', "client-jobs", "a COUNT of computations of one client"},
    {'\0', "docs", "a DIR holding the guide's built site"},
    {'h', "help", nullptr},
    {'V', "version", nullptr},
};

// True when dir holds a built guide: its front page and the hashes of the
// theme's inline scripts, which the server allows and no others.
bool guideSiteAt(const std::string& dir) {
  struct stat info {};
  return !dir.empty() && stat((dir + "/index.html").c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         stat((dir + "/script-hashes.txt").c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The guide installed beside the tool (PREFIX/share/doc/ornivel/html for
// PREFIX/bin/ornivel), or the one built beside it in a build folder
// (docs/html for cli/ornivel); empty when there is none.
std::string installedGuideSite() {
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "";
  std::string program(path, static_cast<std::size_t>(length));
  const std::size_t slash = program.rfind('/');
  if (slash == std::string::npos) return "";
  const std::string folder = program.substr(0, slash);
  for (const char* relative : {"/../share/doc/ornivel/html", "/../docs/html"}) {
    const std::string candidate = folder + relative;
    if (guideSiteAt(candidate)) return candidate;
  }
  return "";
}

void report(std::FILE* err, const std::string& message) {
  const std::string line = "ornivel: serve: " + message + "\n";
  std::fwrite(line.data(), 1, line.size(), err);
  std::fprintf(err, "Try 'ornivel serve --help' for more information.\n");
}

// A whole number written in digits from lowest to highest; read digit by
// digit, without floating point.
bool wholeNumber(const std::string& text, std::int64_t lowest, std::int64_t highest,
                 std::int64_t* value) {
  if (text.empty() || text.size() > 12) return false;
  std::int64_t read = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    read = read * 10 + (c - '0');
  }
  if (read < lowest || read > highest) return false;
  *value = read;
  return true;
}

// The value of a numeric option, when given; false with the message when it
// is not a whole number in range.
bool numberOption(const CommandLine& line, const char* name, const char* expected,
                  std::int64_t lowest, std::int64_t highest, std::int64_t* value,
                  std::string* problem) {
  std::string text;
  bool given = false;
  if (!singleValue(line, name, &text, &given, problem)) return false;
  if (!given) return true;
  if (!wholeNumber(text, lowest, highest, value)) {
    *problem = std::string("--") + name + ": expected " + expected + "; got " + quotedText(text);
    return false;
  }
  return true;
}

}  // namespace

int runServeCommand(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  // The server runs until SIGINT or SIGTERM ends it, as usual.
  endOnStopSignals();
  const CommandLine line = readCommandLine(kServeOptions, args);
  if (!line.problem.empty()) {
    report(err, line.problem);
    return kExitBadInput;
  }
  if (line.request != CommandLine::Request::none) {
    const std::string text =
        line.request == CommandLine::Request::help ? serveHelpText() : versionText();
    std::fwrite(text.data(), 1, text.size(), out);
    return std::fflush(out) == 0 ? kExitDone : kExitWriteFailed;
  }
  if (!line.positionals.empty()) {
    report(err, "expected no values besides the options; got " + quotedText(line.positionals[0]));
    return kExitBadInput;
  }
  std::string problem;
  std::int64_t port = 8127;
  std::int64_t maxPopulation = 1000000;
  std::int64_t workers = 0;
  std::int64_t queue = 0;
  std::int64_t threads = 0;
  std::int64_t clientJobs = 0;
  std::string host = "127.0.0.1";
  bool hostGiven = false;
  std::string docs;
  bool docsGiven = false;
  if (!numberOption(line, "port", "a port, a whole number from 0 (any free port) to 65535", 0,
                    65535, &port, &problem) ||
      !numberOption(line, "max-population",
                    "the largest population size, a whole number from 1 to 2147483647", 1,
                    2147483647, &maxPopulation, &problem) ||
      !numberOption(line, "workers", "a whole number of computations at once from 1 to 1024", 1,
                    1024, &workers, &problem) ||
      !numberOption(line, "queue", "a whole number of computations waiting from 1 to 65536", 1,
                    65536, &queue, &problem) ||
      !numberOption(line, "threads", "a whole number of cores from 1 to 1024", 1, 1024, &threads,
                    &problem) ||
      !numberOption(line, "client-jobs",
                    "a whole number of computations of one client from 1 to 65536", 1, 65536,
                    &clientJobs, &problem) ||
      !singleValue(line, "host", &host, &hostGiven, &problem) ||
      !singleValue(line, "docs", &docs, &docsGiven, &problem)) {
    report(err, problem);
    return kExitBadInput;
  }
  if (hostGiven && host.empty()) {
    report(err, "--host: expected an ADDRESS to listen on, like 127.0.0.1");
    return kExitBadInput;
  }
  if (docsGiven && !guideSiteAt(docs)) {
    report(err,
           "--docs: expected a folder holding the guide's built site (its index.html and "
           "script-hashes.txt); got " +
               quotedText(docs));
    return kExitBadInput;
  }
  if (!docsGiven) docs = installedGuideSite();
  std::vector<std::string> allowedHosts;
  const auto allowed = line.values.find("allow-host");
  if (allowed != line.values.end()) allowedHosts = allowed->second;
  for (const std::string& name : allowedHosts) {
    const bool plain = !name.empty() && name.find_first_of(" \t\r\n/@") == std::string::npos;
    if (!plain) {
      report(err, "--allow-host: expected a host NAME (like example.lan or 192.168.1.5); got " +
                      quotedText(name));
      return kExitBadInput;
    }
  }
#if ORNIVEL_HAVE_SERVER
  ornivel_server::ServerSettings settings;
  settings.host = host;
  settings.allowedHosts = allowedHosts;
  settings.port = static_cast<int>(port);
  settings.openBrowser = line.flags.count("open") != 0;
  settings.workers = static_cast<unsigned>(workers);
  settings.queueLength = static_cast<unsigned>(queue);
  settings.threads = static_cast<unsigned>(threads);
  settings.clientJobs = static_cast<unsigned>(clientJobs);
  settings.limits.maxPopulation = static_cast<std::int32_t>(maxPopulation);
  settings.docsDirectory = docs;
  return ornivel_server::serve(settings, out, err) == 0 ? kExitDone : kExitWriteFailed;
#else
  (void)out;
  report(err,
         "this build of ornivel has no server (it needs cpp-httplib, Debian: "
         "libcpp-httplib-dev, for this word size)");
  return kExitBadInput;
#endif
}

std::string serveHelpText() {
  return R"(Usage: ornivel serve [OPTIONS]

Serves a page on this machine that computes with the same core as the
command line (the boundary and the plan's characteristics, the worksheet and
the evaluation, fixed-size and monetary-unit plans, the working paper), the
JSON API the page uses, which scripts may call too, and the guide under
/docs. Every endpoint of the API, its fields, answers, status codes and
limits are in the guide's API reference: /docs/reference/api.html on the
running server, PREFIX/share/doc/ornivel/html/reference/api.html where the
tool is installed. Prints the page's address; runs until interrupted
(Ctrl-C).

Options:
  -p, --port PORT          the port to listen on (default 8127; 0 picks a
                           free one)
  -a, --host ADDRESS       the address to listen on (default 127.0.0.1, this
                           machine only); another address lets other machines
                           use the server, which has no sign-in: a warning
                           says so
      --allow-host NAME    answer requests whose Host header names NAME
                           (with or without the port) besides 127.0.0.1,
                           localhost and [::1]; may be given more than once
  -O, --open               open the page in the desktop's browser (xdg-open)
  -m, --max-population N   refuse populations above N items (default
                           1000000); request bodies are bounded to match
  -j, --workers COUNT      computations at once (default one per processor)
  -q, --queue COUNT        computations waiting for a worker (default twice
                           the workers); beyond them a request is answered
                           503 with Retry-After
  -t, --threads COUNT      the cores all computations use together (default
                           one per processor); each takes COUNT / workers of
                           them, at least one
      --client-jobs COUNT  computations one client address may have running
                           and waiting (default half the workers and the
                           queue); beyond them its requests are answered 503
      --docs DIR           the guide's built site, shown under /docs (default
                           the one installed with the tool,
                           PREFIX/share/doc/ornivel/html)
  -h, --help               this text
)";
}

}  // namespace ornivel_cli
