// The threads that handle complete requests: up to a cap at once, each made when no idle one is
// there and kept for the next request, so a busy listener does not pay for a thread per request.
// A request goes straight to the thread that went idle last, woken on its own, so that one
// request wakes one thread and the threads that stay busy are the ones whose memory is warm.
// Requests beyond the cap wait in order for a free thread.
#pragma once
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <condition_variable>
#include <thread>
#include <vector>

namespace relay {

class TWorkerPool {
 public:
  using TJob = std::function<void()>;

  explicit TWorkerPool(std::size_t aMaxThreads) : fMaxThreads(aMaxThreads) {}
  // Waits for every job taken so far to finish.
  ~TWorkerPool();
  TWorkerPool(const TWorkerPool&) = delete;
  TWorkerPool& operator=(const TWorkerPool&) = delete;

  void Submit(TJob aJob);
  void SetMaxThreads(std::size_t aValue);

 private:
  struct TWorker {
    std::thread thread;
    TJob job;  // handed over while the thread is idle
    std::condition_variable wake;
  };
  using TWorkers = std::list<TWorker>;

  void Run(TWorkers::iterator aSelf);
  void JoinFinished(std::unique_lock<std::mutex>& aLock);

  std::mutex fLock;  // guards everything below
  std::size_t fMaxThreads;
  std::deque<TJob> fJobs;       // waiting for a free thread
  TWorkers fWorkers;            // every running thread
  std::vector<TWorker*> fIdle;  // waiting for a job, the latest last
  std::vector<std::thread> fFinished;  // threads that ended, to be joined
  bool fEnding = false;
};

}  // namespace relay
