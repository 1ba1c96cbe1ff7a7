// The computations a client asked for under an id of its own (the request's
// X-Ornivel-Job header): how far each has come, and a way to stop it, for
// the page's progress bar and cancel button; and the check that the client
// is still there to take the answer.
#pragma once

#include <atomic>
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

// 1 to 64 letters, digits, '-' or '_'.
bool isJobId(const std::string& id);

// The control that records a job's progress and answers stop once asked.
ornivel::ProgressControl controlOf(Job* job);

class JobRegistry {
 public:
  // A new job under id; null when a job with that id is under way.
  std::shared_ptr<Job> add(const std::string& id);
  void remove(const std::string& id);
  // The job under id, or null.
  std::shared_ptr<Job> find(const std::string& id);

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<Job>> jobs_;
};

// The descriptor of this process's TCP connection from remoteAddress:
// remotePort to localPort, or -1 when there is none.
int connectionSocket(const std::string& remoteAddress, int remotePort, int localPort);

// Whether the client at the other end of socket has closed its side (or
// reset the connection). Reads nothing away.
bool peerHasClosed(int socket);

}  // namespace ornivel_server
