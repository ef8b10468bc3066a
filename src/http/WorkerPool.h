// The requests being handled: each runs on a fiber of the I/O thread that read it, up to a cap at
// once. A request's waits for its upstream suspend its fiber and leave the thread to the others,
// so a call costs no thread hand-off and a waiting call costs a stack, not a thread. Stacks of
// finished requests are kept for the next ones. Requests beyond the cap wait in order and start
// as running ones end.
#pragma once
#include <boost/asio/any_io_executor.hpp>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/Fiber.h"

namespace relay {

class WorkerPool {
 public:
  using Job = std::function<void()>;

  explicit WorkerPool(std::size_t aMaxJobs) : fMaxJobs(aMaxJobs) {}
  // Waits for every job taken so far to finish; their I/O threads must still run.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // On anExecutor's thread, outside any fiber: runs aJob there on a fiber, now or in its turn.
  void Submit(boost::asio::any_io_executor anExecutor, Job aJob);
  void SetMaxJobs(std::size_t aValue);

 private:
  struct Waiting {
    boost::asio::any_io_executor executor;
    Job job;
  };

  // A running job's fiber belongs to the pool but is held by the job until the job is over.
  void Run(Fiber* aFiber, boost::asio::any_io_executor anExecutor, Job aJob);
  void Finished(Fiber* aFiber);

  std::mutex fLock;  // guards everything below
  std::size_t fMaxJobs;
  std::size_t fRunning = 0;
  std::deque<Waiting> fWaiting;
  std::vector<std::unique_ptr<Fiber>> fIdle;  // stacks kept for the next jobs
  std::condition_variable fSettled;           // nothing runs or waits any more
};

}  // namespace relay
