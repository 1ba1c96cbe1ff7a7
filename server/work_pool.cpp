#include "work_pool.h"

namespace ornivel_server {

WorkPool::WorkPool(unsigned workers, unsigned queueLength)
    : capacity_(static_cast<std::size_t>(workers) + queueLength) {
  for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });
}

WorkPool::~WorkPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  jobArrived_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

bool WorkPool::trySubmit(std::function<void()>& job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (taken_ >= capacity_) return false;
    ++taken_;
    waiting_.push_back(std::move(job));
  }
  jobArrived_.notify_one();
  return true;
}

void WorkPool::work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      jobArrived_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
      if (waiting_.empty()) return;
      job = std::move(waiting_.front());
      waiting_.pop_front();
    }
    job();
    std::lock_guard<std::mutex> lock(mutex_);
    --taken_;
  }
}

}  // namespace ornivel_server
