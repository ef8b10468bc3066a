// The threads that handle complete requests: up to a cap at once, each made when no idle one is
// there and kept for the next request, so a busy listener does not pay for a thread per request.
// Requests beyond the cap wait in order for a free thread.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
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
  void Run(std::list<std::thread>::iterator aSelf);
  void JoinFinished(std::unique_lock<std::mutex>& aLock);

  std::mutex fLock;  // guards everything below
  std::condition_variable fWork;
  std::size_t fMaxThreads;
  std::deque<TJob> fJobs;
  std::list<std::thread> fThreads;
  std::vector<std::thread> fFinished;  // threads that ended, to be joined
  std::size_t fIdle = 0;
  bool fEnding = false;
};

}  // namespace relay
