#include "server/WorkerPool.h"

namespace relay {

namespace {
// Threads kept waiting for work once a burst is over; the rest end.
constexpr std::size_t kMaxIdleThreads = 128;
}  // namespace

TWorkerPool::~TWorkerPool() {
  std::unique_lock lock(fLock);
  fEnding = true;
  fWork.notify_all();
  while (!fThreads.empty()) {
    std::thread thread = std::move(fThreads.front());
    fThreads.pop_front();
    lock.unlock();
    thread.join();
    lock.lock();
  }
  JoinFinished(lock);
}

void TWorkerPool::Submit(TJob aJob) {
  std::unique_lock lock(fLock);
  JoinFinished(lock);
  fJobs.push_back(std::move(aJob));
  if (fIdle > 0) {
    fWork.notify_one();
  } else if (fThreads.size() < fMaxThreads) {
    auto self = fThreads.emplace(fThreads.end());
    *self = std::thread(&TWorkerPool::Run, this, self);
  }
}

void TWorkerPool::SetMaxThreads(std::size_t aValue) {
  std::lock_guard lock(fLock);
  fMaxThreads = aValue;
}

void TWorkerPool::JoinFinished(std::unique_lock<std::mutex>& aLock) {
  std::vector<std::thread> finished;
  finished.swap(fFinished);
  aLock.unlock();
  for (std::thread& thread : finished) thread.join();
  aLock.lock();
}

void TWorkerPool::Run(std::list<std::thread>::iterator aSelf) {
  std::unique_lock lock(fLock);
  for (;;) {
    while (!fJobs.empty()) {
      TJob job = std::move(fJobs.front());
      fJobs.pop_front();
      lock.unlock();
      job();
      job = nullptr;  // what the job holds goes before the thread waits again
      lock.lock();
    }
    if (fEnding || fIdle >= kMaxIdleThreads) break;
    ++fIdle;
    fWork.wait(lock, [this] { return !fJobs.empty() || fEnding; });
    --fIdle;
  }
  // The destructor joins the threads still listed; one leaving on its own is joined later.
  if (!fEnding) {
    fFinished.push_back(std::move(*aSelf));
    fThreads.erase(aSelf);
  }
}

}  // namespace relay
