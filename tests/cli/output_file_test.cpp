// The files the tool writes with --output, for the boundary and for plan: an
// earlier file survives every run that does not finish, a finished run
// replaces it whole, and nothing else is left in its folder.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "emulated_build.h"
#include "run_process.h"
#include "sanitized_build.h"

namespace {

using ornivel_test::ProcessResult;

const char* const kEarlier = "the earlier result\n";

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> withTool(const std::vector<std::string>& args) {
  std::vector<std::string> argv{ORNIVEL_TOOL};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

// args with the command's own first word: the boundary has none, plan has
// "plan".
std::vector<std::string> commandArgs(const std::string& command, std::vector<std::string> args) {
  if (!command.empty()) args.insert(args.begin(), command);
  return args;
}

const std::vector<std::string> kCommands = {"", "plan"};

// A program started and left running, its standard output and error in files
// outside the folder under test.
class Started {
 public:
  // limitFileSize, when not 0, caps the size of any file the program writes;
  // a write beyond it then fails with EFBIG rather than ending the program.
  Started(const std::vector<std::string>& argv, const std::string& scratch,
          rlim_t limitFileSize = 0)
      : outPath_(scratch + "/out-" + std::to_string(++count_)),
        errPath_(scratch + "/err-" + std::to_string(count_)) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      const int in = open("/dev/null", O_RDONLY);
      const int out = open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int err = open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (in < 0 || out < 0 || err < 0) _exit(125);
      dup2(in, 0);
      dup2(out, 1);
      dup2(err, 2);
      if (limitFileSize != 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit = {limitFileSize, limitFileSize};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
      }
      execv(args[0], args.data());
      _exit(127);
    }
  }

  void send(int number) const { kill(pid_, number); }

  // Waits until the program's standard error holds text (true) or the
  // program has ended (false).
  bool waitForError(const std::string& text) {
    for (;;) {
      if (readFile(errPath_).find(text) != std::string::npos) return true;
      if (ended_ || waitpid(pid_, &status_, WNOHANG) == pid_) {
        ended_ = true;
        return readFile(errPath_).find(text) != std::string::npos;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // Waits for the end: the exit status, or 128 + the signal that ended it.
  ProcessResult finish() {
    ProcessResult result;
    int& status = status_;
    if (pid_ > 0 && (ended_ || waitpid(pid_, &status, 0) == pid_)) {
      ended_ = true;
      if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
      if (WIFSIGNALED(status)) result.status = 128 + WTERMSIG(status);
    }
    result.out = readFile(outPath_);
    result.err = readFile(errPath_);
    std::remove(outPath_.c_str());
    std::remove(errPath_.c_str());
    return result;
  }

 private:
  static int count_;
  std::string outPath_;
  std::string errPath_;
  pid_t pid_ = -1;
  bool ended_ = false;
  int status_ = 0;
};

int Started::count_ = 0;

// Each test has a folder of its own for the files under test, and a scratch
// folder beside it for what the programs print.
class OutputFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string base = ::testing::TempDir() + "ornivel-output-XXXXXX";
    ASSERT_NE(mkdtemp(&base[0]), nullptr);
    // Open to every user: one test runs the tool as another user.
    chmod(base.c_str(), 0755);
    base_ = base;
    folder_ = base_ + "/results";
    scratch_ = base_ + "/scratch";
    ASSERT_EQ(mkdir(folder_.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(scratch_.c_str(), 0755), 0);
  }

  void TearDown() override {
    chmod(folder_.c_str(), 0755);
    for (const std::string& folder : {folder_, scratch_}) {
      for (const std::string& name : namesIn(folder)) std::remove((folder + "/" + name).c_str());
      rmdir(folder.c_str());
    }
    rmdir(base_.c_str());
  }

  std::string in(const std::string& name) const { return folder_ + "/" + name; }

  // The names in the folder under test, sorted; a temporary left behind
  // shows up here.
  std::vector<std::string> namesInFolder() const { return namesIn(folder_); }

  static std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
      while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
      }
      closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // What the command prints on standard output for args.
  static std::string printed(const std::vector<std::string>& args) {
    const ProcessResult run = ornivel_test::runProcess(withTool(args));
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
  }

  std::string base_;
  std::string folder_;
  std::string scratch_;
};

TEST_F(OutputFile, EarlierFileStaysWhenARunFails) {
  struct Case {
    const char* what;
    std::vector<std::string> args;  // after the command and -o FILE
    int status;
  };
  // 2^31 - 1 items: the boundary itself does not fit under the limit.
  const std::vector<Case> cases = {
      {"bad input", {"10", "500", "5"}, 2},
      {"weights that do not fit N", {"-w", "-", "10", "20", "5"}, 2},
      {"out of memory", {"2147483647", "3", "5"}, 3},
  };
  const std::string path = in("result.txt");
  for (const std::string& command : kCommands) {
    for (const Case& c : cases) {
      const bool outOfMemory = c.status == 3;
      if (outOfMemory && ornivel_test::kAddressSanitized) continue;  // no address limit fits
      writeFile(path, kEarlier);
      std::vector<std::string> args = commandArgs(command, {"-o", path});
      args.insert(args.end(), c.args.begin(), c.args.end());
      const ProcessResult run =
          ornivel_test::runProcess(withTool(args), "1 2 3", outOfMemory ? rlim_t{256} << 20 : 0);
      const std::string shown = command + " " + c.what;
      EXPECT_EQ(run.status, c.status) << shown << ": " << run.err;
      EXPECT_EQ(readFile(path), kEarlier) << shown;
      EXPECT_EQ(namesInFolder(), std::vector<std::string>{"result.txt"}) << shown;
    }
  }
}

TEST_F(OutputFile, FinishedRunReplacesTheFileWholeAndKeepsItsPermissions) {
  const mode_t umaskBefore = umask(022);
  for (const std::string& command : kCommands) {
    const std::vector<std::string> inputs = commandArgs(command, {"-f", "csv", "10", "20", "5"});
    const std::string expected = printed(inputs);
    // A longer earlier file: nothing of its tail may remain.
    const std::string kept = in("kept.csv");
    writeFile(kept, std::string(5000, 'x'));
    chmod(kept.c_str(), 0604);
    const std::string fresh = in("fresh.csv");
    for (const std::string& path : {kept, fresh}) {
      std::vector<std::string> args = inputs;
      args.insert(args.begin() + (command.empty() ? 0 : 1), {"--output", path});
      const ProcessResult run = ornivel_test::runProcess(withTool(args));
      EXPECT_EQ(run.status, 0) << command << ": " << run.err;
      EXPECT_EQ(run.out, "") << command;
      EXPECT_EQ(readFile(path), expected) << command << " " << path;
    }
    struct stat status = {};
    ASSERT_EQ(stat(kept.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0604u) << command << ": the file's own permissions";
    ASSERT_EQ(stat(fresh.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0644u) << command << ": a new file's, after the umask";
    EXPECT_EQ(namesInFolder(), (std::vector<std::string>{"fresh.csv", "kept.csv"})) << command;
    std::remove(kept.c_str());
    std::remove(fresh.c_str());
  }
  umask(umaskBefore);
}

TEST_F(OutputFile, SymbolicLinkStaysAndItsTargetIsReplaced) {
  ASSERT_EQ(mkdir(in("real").c_str(), 0755), 0);
  for (const std::string& command : kCommands) {
    const std::vector<std::string> inputs = commandArgs(command, {"-f", "json", "10", "20", "5"});
    const std::string expected = printed(inputs);
    writeFile(in("real/target.json"), kEarlier);
    // A chain of two links, the first relative to its own folder.
    ASSERT_EQ(symlink("real/link2", in("link").c_str()), 0);
    ASSERT_EQ(symlink(in("real/target.json").c_str(), in("real/link2").c_str()), 0);
    // A link to a file that does not exist yet.
    ASSERT_EQ(symlink("real/new.json", in("dangling").c_str()), 0);
    for (const char* link : {"link", "dangling"}) {
      std::vector<std::string> args = inputs;
      args.push_back("--output=" + in(link));
      const ProcessResult run = ornivel_test::runProcess(withTool(args));
      EXPECT_EQ(run.status, 0) << command << " " << link << ": " << run.err;
    }
    char linked[256] = {};
    ASSERT_GT(readlink(in("link").c_str(), linked, sizeof linked - 1), 0) << "the link stays";
    EXPECT_STREQ(linked, "real/link2");
    struct stat status = {};
    ASSERT_EQ(lstat(in("real/link2").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_EQ(readFile(in("real/target.json")), expected) << command;
    EXPECT_EQ(readFile(in("real/new.json")), expected) << command;
    // A run that fails through the link leaves the link and its target.
    if (!ornivel_test::kAddressSanitized) {
      const ProcessResult failed = ornivel_test::runProcess(
          withTool(commandArgs(command, {"-o", in("link"), "2147483647", "3", "5"})), "",
          rlim_t{256} << 20);
      EXPECT_EQ(failed.status, 3) << command << ": " << failed.err;
      EXPECT_EQ(readFile(in("real/target.json")), expected) << command;
    }
    EXPECT_EQ(namesIn(in("real")), (std::vector<std::string>{"link2", "new.json", "target.json"}));
    EXPECT_EQ(namesInFolder(), (std::vector<std::string>{"dangling", "link", "real"}));
    for (const char* name : {"link", "dangling", "real/link2", "real/target.json", "real/new.json"})
      std::remove(in(name).c_str());
  }
}

// Two runs into one file at once: the later rename wins, and what is left is
// one run's whole result. The first run writes more and finishes first, so a
// file written in place would keep its tail after the second's shorter result.
TEST_F(OutputFile, ConcurrentRunsLeaveOneWholeResult) {
  // Under an emulator a tenth of the sizes: the two runs still overlap.
  const std::string longerN = ornivel_test::nativeOrEmulated("20000", "2000");
  const std::string shorterN = ornivel_test::nativeOrEmulated("60000", "6000");
  const std::vector<std::string> longer = {"-f", "table", longerN, "5", "5"};
  const std::vector<std::string> shorter = {"-f", "values", shorterN, "5", "5"};
  const std::string longerText = printed(longer);
  const std::string shorterText = printed(shorter);
  ASSERT_GT(longerText.size(), shorterText.size());
  const std::string path = in("shared.txt");
  for (int round = 0; round < 3; ++round) {
    writeFile(path, kEarlier);
    std::vector<std::string> first = {"-o", path};
    std::vector<std::string> second = first;
    first.insert(first.end(), longer.begin(), longer.end());
    second.insert(second.end(), shorter.begin(), shorter.end());
    Started one(withTool(first), scratch_);
    Started two(withTool(second), scratch_);
    const ProcessResult oneRun = one.finish();
    const ProcessResult twoRun = two.finish();
    EXPECT_EQ(oneRun.status, 0) << oneRun.err;
    EXPECT_EQ(twoRun.status, 0) << twoRun.err;
    const std::string left = readFile(path);
    EXPECT_TRUE(left == longerText || left == shorterText)
        << "round " << round << ": " << left.size() << " bytes, not one run's result";
    EXPECT_EQ(namesInFolder(), std::vector<std::string>{"shared.txt"});
  }
}

// Ctrl-C or a termination request during a long computation: the earlier
// file is as it was, and no temporary is left. The signal is sent once the
// tool has said that the call will take long: before the walk starts.
TEST_F(OutputFile, InterruptedRunLeavesTheEarlierFile) {
  const std::string path = in("long.txt");
  // Three million items take minutes to compute, and the tool says so.
  const std::vector<std::vector<std::string>> runs = {
      {"-f", "values", "-o", path, "3000000", "5", "5"},
      {"plan", "-k", "5", "-o", path, "3000000", "5", "5"},
  };
  for (const int number : {SIGINT, SIGTERM}) {
    for (const std::vector<std::string>& args : runs) {
      writeFile(path, kEarlier);
      Started run(withTool(args), scratch_);
      EXPECT_TRUE(run.waitForError("this will take about")) << args[0];
      run.send(number);
      const ProcessResult result = run.finish();
      EXPECT_EQ(result.status, 128 + number) << args[0] << ": " << result.err;
      EXPECT_EQ(readFile(path), kEarlier) << args[0] << ", signal " << number;
      EXPECT_EQ(namesInFolder(), std::vector<std::string>{"long.txt"})
          << args[0] << ", signal " << number;
    }
  }
}

// A write that fails part way (here the file size limit; a full disk alike):
// status 1, the reason named, the earlier file as it was.
TEST_F(OutputFile, FailedWriteLeavesTheEarlierFile) {
  if (ornivel_test::kEmulatedAddressSanitizer)
    GTEST_SKIP() << ornivel_test::kEmulatedAddressSanitizerSkip;
  const std::string path = in("big.txt");
  for (const std::string& command : kCommands) {
    writeFile(path, kEarlier);
    Started run(withTool(commandArgs(command, {"-f", "csv", "-o", path, "2000", "5", "5"})),
                scratch_, 1000);
    const ProcessResult result = run.finish();
    EXPECT_EQ(result.status, 1) << command << ": " << result.err;
    EXPECT_NE(result.err.find("ornivel: --output: cannot write '" + path + "': File too large"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(readFile(path), kEarlier) << command;
    EXPECT_EQ(namesInFolder(), std::vector<std::string>{"big.txt"}) << command;
  }
}

// A folder the user may not write to is named before anything is computed.
// The superuser may write anywhere, so as root the tool runs as nobody.
TEST_F(OutputFile, UnwritableFolderIsNamedWithStatus1) {
  std::vector<std::string> asUser;
  if (geteuid() == 0) {
    asUser = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    std::vector<std::string> probe = asUser;
    probe.push_back(ORNIVEL_TOOL);
    probe.push_back("--version");
    if (access(asUser[0].c_str(), X_OK) != 0 || ornivel_test::runProcess(probe).status != 0) {
      GTEST_SKIP() << "running as root, and the tool cannot be run as user nobody";
    }
  }
  ASSERT_EQ(chmod(folder_.c_str(), 0555), 0);
  const std::string path = in("result.txt");
  for (const std::string& command : kCommands) {
    std::vector<std::string> argv = asUser;
    const std::vector<std::string> tool =
        withTool(commandArgs(command, {"-o", path, "10", "20", "5"}));
    argv.insert(argv.end(), tool.begin(), tool.end());
    const ProcessResult run = ornivel_test::runProcess(argv);
    EXPECT_EQ(run.status, 1) << command << ": " << run.err;
    EXPECT_EQ(run.out, "") << command;
    EXPECT_EQ(run.err, "ornivel: --output: cannot write '" + path +
                           "': cannot create a file in the folder '" + folder_ +
                           "': Permission denied\n")
        << command;
    EXPECT_TRUE(namesInFolder().empty()) << command;
  }
}

// What is not a regular file (here a named pipe; a terminal or /dev/null
// alike) is written in place, never replaced.
TEST_F(OutputFile, NamedPipeIsWrittenInPlace) {
  const std::string path = in("pipe");
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  for (const std::string& command : kCommands) {
    const std::vector<std::string> inputs = commandArgs(command, {"-f", "csv", "10", "20", "5"});
    const std::string expected = printed(inputs);
    // A reader is there before the writer, and the result fits in the pipe.
    const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::vector<std::string> args = inputs;
    args.insert(args.begin() + (command.empty() ? 0 : 1), {"-o", path});
    const ProcessResult run = ornivel_test::runProcess(withTool(args));
    EXPECT_EQ(run.status, 0) << command << ": " << run.err;
    std::string got(65536, '\0');
    const ssize_t size = read(reader, &got[0], got.size());
    close(reader);
    EXPECT_EQ(got.substr(0, size > 0 ? static_cast<std::size_t>(size) : 0), expected) << command;
    struct stat status = {};
    ASSERT_EQ(lstat(path.c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode)) << command;
    EXPECT_EQ(namesInFolder(), std::vector<std::string>{"pipe"}) << command;
  }
}

}  // namespace
