// The computations a client follows under an id the server issued it
// (POST /api/jobs): how far each has come, and a way to stop it, for the
// page's progress bar and cancel button. The id is 128 random bits from the
// operating system: only the client it was given to can name it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "ornivel/progress.h"

namespace ornivel_server {

struct Job {
  std::atomic<double> fractionDone{0.0};
  std::atomic<bool> running{false};  // taken by a worker
  std::atomic<bool> stop{false};     // asked to stop: the computation ends at its next report
};

// 32 lower-case hexadecimal digits, as issued.
bool isJobId(const std::string& id);

// The control that records a job's progress and answers stop once asked.
ornivel::ProgressControl controlOf(Job* job);

class JobRegistry {
 public:
  // A new id, with no computation under it yet; empty when the operating
  // system gives no random bytes.
  std::string issue();
  enum class Taken { taken, unknown, busy };
  // Starts a computation under an issued id: unknown when the id was not
  // issued (or expired), busy when a computation under it is under way.
  Taken take(const std::string& id, std::shared_ptr<Job>* job);
  // Ends the computation under id; the id stays issued for the next one.
  void release(const std::string& id);
  // The computation under way under id, or null.
  std::shared_ptr<Job> find(const std::string& id);
  // Whether id was issued and no computation has yet begun under it: its
  // holder's first request is still on its way.
  bool waiting(const std::string& id);

 private:
  struct Issued {
    std::shared_ptr<Job> job;  // null between computations
    bool began = false;        // a computation has been taken under it
    std::chrono::steady_clock::time_point used;
  };
  void forgetStale();
  std::mutex mutex_;
  std::unordered_map<std::string, Issued> issued_;
};

}  // namespace ornivel_server
