#include "jobs.h"

#include <sys/random.h>

#include <cerrno>

namespace ornivel_server {

namespace {

// Ids unused for longer than this are forgotten, and at most this many are
// kept: a client that asks for ids without end cannot fill the memory.
constexpr std::chrono::hours kIdleLife{1};
constexpr std::size_t kMostIds = 100000;

ornivel::ProgressAnswer reportProgress(void* userData, double fractionDone) {
  Job* job = static_cast<Job*>(userData);
  job->fractionDone.store(fractionDone);
  return job->stop.load() ? ornivel::ProgressAnswer::stop : ornivel::ProgressAnswer::carryOn;
}

}  // namespace

bool isJobId(const std::string& id) {
  if (id.size() != 32) return false;
  for (const char c : id) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

ornivel::ProgressControl controlOf(Job* job) {
  ornivel::ProgressControl control;
  control.report = reportProgress;
  control.userData = job;
  return control;
}

std::string JobRegistry::issue() {
  unsigned char bits[16];
  std::size_t got = 0;
  while (got < sizeof bits) {
    const ssize_t read = getrandom(bits + got, sizeof bits - got, 0);
    if (read < 0 && errno == EINTR) continue;
    if (read <= 0) return "";
    got += static_cast<std::size_t>(read);
  }
  static const char kDigits[] = "0123456789abcdef";
  std::string id;
  for (const unsigned char b : bits) {
    id += kDigits[b >> 4];
    id += kDigits[b & 15];
  }
  std::lock_guard<std::mutex> lock(mutex_);
  forgetStale();
  issued_[id] = Issued{nullptr, false, std::chrono::steady_clock::now()};
  return id;
}

void JobRegistry::forgetStale() {
  const auto now = std::chrono::steady_clock::now();
  if (issued_.size() < kMostIds / 2) return;
  for (auto it = issued_.begin(); it != issued_.end();) {
    const bool stale = it->second.job == nullptr &&
                       (now - it->second.used > kIdleLife || issued_.size() >= kMostIds);
    it = stale ? issued_.erase(it) : std::next(it);
  }
}

JobRegistry::Taken JobRegistry::take(const std::string& id, std::shared_ptr<Job>* job) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = issued_.find(id);
  if (found == issued_.end()) return Taken::unknown;
  if (found->second.job != nullptr) return Taken::busy;
  found->second.job = std::make_shared<Job>();
  found->second.began = true;
  found->second.used = std::chrono::steady_clock::now();
  *job = found->second.job;
  return Taken::taken;
}

void JobRegistry::release(const std::string& id) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = issued_.find(id);
  if (found == issued_.end()) return;
  found->second.job = nullptr;
  found->second.used = std::chrono::steady_clock::now();
}

std::shared_ptr<Job> JobRegistry::find(const std::string& id) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = issued_.find(id);
  return found == issued_.end() ? nullptr : found->second.job;
}

bool JobRegistry::waiting(const std::string& id) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = issued_.find(id);
  return found != issued_.end() && !found->second.began;
}

}  // namespace ornivel_server
