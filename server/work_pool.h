// A fixed number of worker threads and a bounded queue of jobs waiting for
// them: a job that finds both full is refused at once instead of waiting,
// and so is a job of a client that holds its share of the places already.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ornivel_server {

class WorkPool {
 public:
  // perClient: the most jobs one client may have running and waiting.
  WorkPool(unsigned workers, unsigned queueLength, unsigned perClient);
  ~WorkPool();  // finishes the jobs taken, then stops the workers
  WorkPool(const WorkPool&) = delete;
  WorkPool& operator=(const WorkPool&) = delete;

  // False, leaving job untouched, when every worker is busy and queueLength
  // jobs are already waiting, or client has perClient jobs taken.
  bool trySubmit(std::function<void()>& job, const std::string& client);

 private:
  void work();

  const std::size_t capacity_;  // running and waiting together
  const std::size_t perClient_;
  std::mutex mutex_;
  std::condition_variable jobArrived_;
  std::deque<std::pair<std::function<void()>, std::string>> waiting_;  // with its client
  std::map<std::string, std::size_t> takenBy_;                         // by client
  std::size_t taken_ = 0;                                              // running and waiting
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace ornivel_server
