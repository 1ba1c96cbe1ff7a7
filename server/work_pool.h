// A fixed number of worker threads and a bounded queue of jobs waiting for
// them: a job that finds both full is refused at once instead of waiting.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ornivel_server {

class WorkPool {
 public:
  WorkPool(unsigned workers, unsigned queueLength);
  ~WorkPool();  // finishes the jobs taken, then stops the workers
  WorkPool(const WorkPool&) = delete;
  WorkPool& operator=(const WorkPool&) = delete;

  // False, leaving job untouched, when every worker is busy and queueLength
  // jobs are already waiting.
  bool trySubmit(std::function<void()>& job);

 private:
  void work();

  const std::size_t capacity_;  // running and waiting together
  std::mutex mutex_;
  std::condition_variable jobArrived_;
  std::deque<std::function<void()>> waiting_;
  std::size_t taken_ = 0;  // running and waiting
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace ornivel_server
