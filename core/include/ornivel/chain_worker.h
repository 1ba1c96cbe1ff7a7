// A second thread for the posterior walk. At each sample size the walk's two
// sums, over the tolerable and over the excess range, are chains of rounded
// additions that do not depend on each other; where a front end may start
// threads, it lends the walk a worker that forms the excess range's chain
// while the calling thread forms the other. The results are the same bits
// with a worker or without.
//
// The core starts no thread itself (the host's plug-ins, mex/,
// keep their imports); ornivel/chain_thread.h has the front ends' worker.
#pragma once

namespace ornivel {

class ChainWorker {
 public:
  // Runs job(context) on the worker's thread, in the standard floating-point
  // environment; returns at once.
  virtual void start(void (*job)(void* context), void* context) = 0;
  // Waits until the job last started has returned. Every start is followed
  // by one finish before the next start.
  virtual void finish() = 0;

 protected:
  ~ChainWorker() = default;
};

}  // namespace ornivel
