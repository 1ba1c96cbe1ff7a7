/*
 * Runs a child program by fork and execv with its three standard streams tied to temporary files.
 * The parent writes the input file before the fork, waits for the child, then reads the output
 * back and removes the files. Two small splitters cut captured text into lines or fields.
 */
#include "run_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace ornivel_test {

namespace {

// mkstemp creates the file as well as naming it; the child opens its output files without O_CREAT
// and depends on that.
std::string temporaryPath(const char* stream) {
  const char* dir = std::getenv("TMPDIR");
  std::string path = std::string(dir != nullptr ? dir : "/tmp") + "/ornivel-" + stream + "-XXXXXX";
  const int fd = mkstemp(&path[0]);
  if (fd >= 0) close(fd);
  return path;
}

std::string readAndRemove(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  std::remove(path.c_str());
  return text.str();
}

}  // namespace

ProcessResult runProcess(const std::vector<std::string>& argv, const std::string& input,
                         rlim_t addressSpace) {
  ProcessResult result;
  const std::string inPath = temporaryPath("in");
  const std::string outPath = temporaryPath("out");
  const std::string errPath = temporaryPath("err");
  // The temporary stream is flushed and closed at the end of this statement, so the child finds
  // the whole input.
  std::ofstream(inPath, std::ios::binary) << input;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open(inPath.c_str(), O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_TRUNC);
    const int err = open(errPath.c_str(), O_WRONLY | O_TRUNC);
    // _exit leaves stdio buffers copied from the parent unflushed. Statuses 125, 126 and 127 mark
    // a failed open, limit and execv.
    if (in < 0 || out < 0 || err < 0) _exit(125);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (addressSpace != 0) {
      const rlimit limit = {addressSpace, addressSpace};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
    }
    execv(args[0], args.data());
    _exit(127);
  }
  if (pid > 0) {
    int wstatus = 0;
    if (waitpid(pid, &wstatus, 0) == pid) {
      if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
      if (WIFSIGNALED(wstatus)) result.status = 128 + WTERMSIG(wstatus);
    }
  } else {
    result.err = "cannot start " + argv[0];
  }
  std::remove(inPath.c_str());
  result.out = readAndRemove(outPath);
  // Appended, to keep the message of a failed fork.
  result.err += readAndRemove(errPath);
  return result;
}

// Blank lines stay as empty strings, and empty text gives no lines.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> splitFields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; in >> field;) fields.push_back(field);
  return fields;
}

}  // namespace ornivel_test
