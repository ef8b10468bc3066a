#include "server/WorkerPool.h"

namespace relay {

namespace {
// Threads kept waiting for work once a burst is over; the rest end.
constexpr std::size_t kMaxIdleThreads = 128;
}  // namespace

// Once ending, no thread leaves the list on its own, so it is walked without the lock.
TWorkerPool::~TWorkerPool() {
  std::unique_lock lock(fLock);
  fEnding = true;
  for (TWorker* idle : fIdle) idle->wake.notify_one();
  fIdle.clear();
  lock.unlock();
  for (TWorker& worker : fWorkers) worker.thread.join();
  lock.lock();
  JoinFinished(lock);
}

void TWorkerPool::Submit(TJob aJob) {
  std::unique_lock lock(fLock);
  if (!fFinished.empty()) JoinFinished(lock);
  if (!fIdle.empty()) {
    TWorker* worker = fIdle.back();
    fIdle.pop_back();
    worker->job = std::move(aJob);
    worker->wake.notify_one();  // under the lock: the worker, and so its wake, may end once it runs
  } else if (fWorkers.size() < fMaxThreads) {
    auto self = fWorkers.emplace(fWorkers.end());
    self->job = std::move(aJob);
    self->thread = std::thread(&TWorkerPool::Run, this, self);
  } else {
    fJobs.push_back(std::move(aJob));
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

void TWorkerPool::Run(TWorkers::iterator aSelf) {
  TWorker& self = *aSelf;
  std::unique_lock lock(fLock);  // Submit sets the first job and the thread under it
  TJob job = std::move(self.job);
  for (;;) {
    lock.unlock();
    job();
    job = nullptr;  // what the job holds goes before the thread waits again
    lock.lock();
    if (!fJobs.empty()) {
      job = std::move(fJobs.front());
      fJobs.pop_front();
      continue;
    }
    if (fEnding || fIdle.size() >= kMaxIdleThreads) break;
    fIdle.push_back(&self);
    self.wake.wait(lock, [&] { return self.job || fEnding; });
    if (!self.job) break;
    job = std::move(self.job);
  }
  // The destructor joins the threads still listed; one leaving on its own is joined later.
  if (!fEnding) {
    fFinished.push_back(std::move(self.thread));
    fWorkers.erase(aSelf);
  }
}

}  // namespace relay
