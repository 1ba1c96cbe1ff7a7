#include "work_pool.h"

namespace ornivel_server {

WorkPool::WorkPool(unsigned workers, unsigned queueLength, unsigned perClient)
    : capacity_(static_cast<std::size_t>(workers) + queueLength), perClient_(perClient) {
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

bool WorkPool::trySubmit(std::function<void()>& job, const std::string& client) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (taken_ >= capacity_) return false;
    std::size_t& ofClient = takenBy_[client];
    if (ofClient >= perClient_) {
      if (ofClient == 0) takenBy_.erase(client);
      return false;
    }
    ++ofClient;
    ++taken_;
    waiting_.emplace_back(std::move(job), client);
  }
  jobArrived_.notify_one();
  return true;
}

void WorkPool::work() {
  for (;;) {
    std::function<void()> job;
    std::string client;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      jobArrived_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
      if (waiting_.empty()) return;
      job = std::move(waiting_.front().first);
      client = std::move(waiting_.front().second);
      waiting_.pop_front();
    }
    job();
    std::lock_guard<std::mutex> lock(mutex_);
    --taken_;
    const auto ofClient = takenBy_.find(client);
    if (--ofClient->second == 0) takenBy_.erase(ofClient);
  }
}

}  // namespace ornivel_server
