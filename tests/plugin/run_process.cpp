/*
 * Starts a program with posix_spawn, waits for it to end and hands back its status and its two
 * output streams. Each stream goes to a temporary file of its own, read and removed after the
 * wait, so a child that prints a lot cannot block on a full pipe. The splitting helpers then turn
 * captured text into lines and fields.
 */
#include "run_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

extern char** environ;

namespace ornivel_test {

namespace {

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

ProcessResult runProcess(const std::vector<std::string>& argv) {
  ProcessResult result;
  const std::string outPath = temporaryPath("out");
  const std::string errPath = temporaryPath("err");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_TRUNC, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_TRUNC, 0);
  std::vector<char*> args;
  // The pointers borrow the strings of argv, which outlive the spawn; the null pushed after them
  // ends the list.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned == 0) {
    int wstatus = 0;
    if (waitpid(pid, &wstatus, 0) == pid) {
      if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
      // Signal 8 gives 128 + 8 = 136, which a caller turns back by subtracting 128.
      if (WIFSIGNALED(wstatus)) result.status = 128 + WTERMSIG(wstatus);
    }
  } else {
    // The status keeps its initial -1, which neither an exit nor a signal can give; the file's
    // text is appended below, so this message survives.
    result.err = "cannot start " + argv[0];
  }
  result.out = readAndRemove(outPath);
  result.err += readAndRemove(errPath);
  return result;
}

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
