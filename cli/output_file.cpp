#include "output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "shown_text.h"

namespace ornivel_cli {

namespace {

// As many links as the system itself follows in one path.
constexpr int kMostLinksFollowed = 40;
// Room for the temporary's prefix and suffix within a name's 255 bytes.
constexpr std::size_t kLongestNameKept = 200;

std::string cannotWrite(const std::string& path, const std::string& reason) {
  return "--output: cannot write '" + shownText(path) + "': " + reason;
}

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool startsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// Where the bytes of a result go.
struct Target {
  // A regular file (or none yet) is replaced whole; anything else (a
  // terminal, /dev/null, a pipe, a descriptor named through /proc) is
  // written in place.
  bool inPlace = false;
  std::string file;  // the file replaced: the end of path's chain of links
  bool exists = false;
  struct stat status = {};  // of the existing file
};

bool readLink(const std::string& path, std::string* link) {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t got = readlink(path.c_str(), buffer.data(), buffer.size());
    if (got < 0) return false;
    if (static_cast<std::size_t>(got) < buffer.size()) {
      link->assign(buffer.data(), static_cast<std::size_t>(got));
      return true;
    }
    buffer.resize(buffer.size() * 2);
  }
}

bool resolveTarget(const std::string& path, Target* target, std::string* problem) {
  struct stat followed = {};
  target->exists = stat(path.c_str(), &followed) == 0;
  if (!target->exists && errno != ENOENT) {
    *problem = cannotWrite(path, std::strerror(errno));
    return false;
  }
  if (target->exists && S_ISDIR(followed.st_mode)) {
    *problem = cannotWrite(path, "it is a folder; name a file");
    return false;
  }
  if (target->exists && !S_ISREG(followed.st_mode)) {
    target->inPlace = true;
    return true;
  }
  // Follow the links one by one to the file they name, which may not exist
  // yet.
  std::string at = path;
  for (int hop = 0;; ++hop) {
    // The system's own links to open descriptors (/dev/stdout, /dev/fd/N)
    // name what the descriptor holds, not a file to replace.
    if (target->exists && startsWith(at, "/proc/")) {
      target->inPlace = true;
      return true;
    }
    struct stat own = {};
    if (lstat(at.c_str(), &own) != 0) {
      if (errno == ENOENT && !target->exists) break;
      *problem = cannotWrite(path, std::strerror(errno));
      return false;
    }
    if (!S_ISLNK(own.st_mode)) break;
    std::string link;
    if (hop == kMostLinksFollowed || !readLink(at, &link)) {
      *problem = cannotWrite(path, std::strerror(hop == kMostLinksFollowed ? ELOOP : errno));
      return false;
    }
    at = link.front() == '/' ? link : folderOf(at) + "/" + link;
  }
  if (nameOf(at).empty()) {
    *problem = cannotWrite(path, "it names a folder; name a file");
    return false;
  }
  target->file = at;
  target->status = followed;
  return true;
}

// Interrupts and termination requests wait while a temporary file exists,
// and arrive once it is renamed or removed.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&held, signal);
    held_ = pthread_sigmask(SIG_BLOCK, &held, &before_) == 0;
  }
  ~SignalsHeld() {
    if (held_) pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t before_;
  bool held_ = false;
};

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Sixteen hex digits that differ between processes and between calls.
std::string uniqueSuffix(unsigned attempt) {
  timespec now = {};
  clock_gettime(CLOCK_REALTIME, &now);
  std::uint64_t mixed = static_cast<std::uint64_t>(getpid()) << 32 ^
                        static_cast<std::uint64_t>(now.tv_nsec) ^
                        static_cast<std::uint64_t>(now.tv_sec) << 20 ^ attempt * 0x9E3779B9ull;
  // splitmix64's finaliser spreads every bit of the mix over the digits.
  mixed = (mixed ^ (mixed >> 30)) * 0xBF58476D1CE4E5B9ull;
  mixed = (mixed ^ (mixed >> 27)) * 0x94D049BB133111EBull;
  mixed ^= mixed >> 31;
  char text[17];
  for (int digit = 15; digit >= 0; --digit) {
    text[digit] = "0123456789abcdef"[mixed & 15u];
    mixed >>= 4;
  }
  text[16] = '\0';
  return text;
}

bool writeInPlace(const std::string& path, std::string_view bytes, std::string* problem) {
  // Appending: a descriptor named through /proc writes after what the shell
  // has put there, as the redirection it came from asks.
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    *problem = cannotWrite(path, std::strerror(errno));
    return false;
  }
  const bool written = writeAll(fd, bytes);
  const int error = errno;
  const bool closed = close(fd) == 0;
  if (!written || !closed) {
    *problem = cannotWrite(path, std::strerror(written ? errno : error));
    return false;
  }
  return true;
}

bool replaceFile(const std::string& path, const Target& target, std::string_view bytes,
                 std::string* problem) {
  const std::string folder = folderOf(target.file);
  const std::string name = nameOf(target.file).substr(0, kLongestNameKept);
  SignalsHeld signalsHeld;
  std::string temporary;
  int fd = -1;
  // A new file gets the permissions the umask leaves of rw-rw-rw-; a
  // replaced one keeps its own, set below.
  const mode_t mode = target.exists ? S_IRUSR | S_IWUSR : 0666;
  for (unsigned attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temporary = folder + "/." + name + "." + uniqueSuffix(attempt) + ".tmp";
    fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    *problem = cannotWrite(path, "cannot create a file in the folder '" + shownText(folder) +
                                     "': " + std::strerror(errno));
    return false;
  }
  bool ok = true;
  if (target.exists) {
    // The owner first: changing it clears the set-user-ID bits chmod sets.
    // Only the superuser may give a file away; others keep their own.
    if (target.status.st_uid != geteuid() || target.status.st_gid != getegid()) {
      if (fchown(fd, target.status.st_uid, target.status.st_gid) != 0) {
        // The file stays the writer's own.
      }
    }
    ok = fchmod(fd, target.status.st_mode & 07777) == 0;
  }
  ok = ok && writeAll(fd, bytes) && fsync(fd) == 0;
  int error = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && rename(temporary.c_str(), target.file.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    unlink(temporary.c_str());
    *problem = cannotWrite(path, std::strerror(error));
    return false;
  }
  // The rename itself on the disk; a folder that cannot be synced still
  // holds the whole file.
  const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    if (fsync(folderFd) != 0) {
      // Some file systems cannot sync a folder; the file is whole either way.
    }
    close(folderFd);
  }
  return true;
}

bool isStandardOutput(const std::string& outputPath) {
  return outputPath.empty() || outputPath == "-";
}

}  // namespace

bool checkOutputFile(const std::string& path, std::string* problem) {
  Target target;
  if (!resolveTarget(path, &target, problem)) return false;
  if (target.inPlace) {
    if (access(path.c_str(), W_OK) != 0) {
      *problem = cannotWrite(path, std::strerror(errno));
      return false;
    }
    return true;
  }
  // An existing file that may not be written is left alone, as a plain
  // write would leave it.
  if (target.exists && access(target.file.c_str(), W_OK) != 0) {
    *problem = cannotWrite(path, std::strerror(errno));
    return false;
  }
  const std::string folder = folderOf(target.file);
  struct stat status = {};
  if (stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    *problem = cannotWrite(path, "its folder '" + shownText(folder) + "' does not exist");
    return false;
  }
  if (access(folder.c_str(), W_OK | X_OK) != 0) {
    *problem = cannotWrite(path, "cannot create a file in the folder '" + shownText(folder) +
                                     "': " + std::strerror(errno));
    return false;
  }
  return true;
}

bool writeOutputFile(const std::string& path, std::string_view bytes, std::string* problem) {
  if (!checkOutputFile(path, problem)) return false;
  Target target;
  if (!resolveTarget(path, &target, problem)) return false;
  return target.inPlace ? writeInPlace(path, bytes, problem)
                        : replaceFile(path, target, bytes, problem);
}

bool writeResult(const std::string& outputPath, std::string_view bytes, std::FILE* out,
                 std::string* problem) {
  if (!isStandardOutput(outputPath)) return writeOutputFile(outputPath, bytes, problem);
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  if (!written || std::fflush(out) != 0) {
    *problem = std::string("cannot write the result: ") + std::strerror(errno);
    return false;
  }
  return true;
}

bool checkResultDestination(const std::string& outputPath, std::string* problem) {
  return isStandardOutput(outputPath) || checkOutputFile(outputPath, problem);
}

}  // namespace ornivel_cli
