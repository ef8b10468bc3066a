#include "http/WorkerPool.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>

namespace relay {

namespace {
// Stacks kept for the next jobs once a burst is over; the rest are freed.
constexpr std::size_t kMaxIdleFibers = 128;
}  // namespace

WorkerPool::~WorkerPool() {
  std::unique_lock lock(fLock);
  fSettled.wait(lock, [this] { return fRunning == 0 && fWaiting.empty(); });
}

void WorkerPool::Submit(boost::asio::any_io_executor anExecutor, Job aJob) {
  std::unique_lock lock(fLock);
  if (fRunning >= fMaxJobs) {
    fWaiting.push_back({std::move(anExecutor), std::move(aJob)});
    return;
  }
  ++fRunning;
  std::unique_ptr<Fiber> fiber;
  if (!fIdle.empty()) {
    fiber = std::move(fIdle.back());
    fIdle.pop_back();
  }
  lock.unlock();
  if (!fiber) fiber = std::make_unique<Fiber>();
  Run(fiber.release(), std::move(anExecutor), std::move(aJob));
}

void WorkerPool::SetMaxJobs(std::size_t aValue) {
  std::lock_guard lock(fLock);
  fMaxJobs = aValue;
}

// The fiber is handed back from its thread's own stack, once the job is over: it cannot be reused
// or freed from inside.
void WorkerPool::Run(Fiber* aFiber, boost::asio::any_io_executor anExecutor, Job aJob) {
  aFiber->Start(
      [this, aFiber, anExecutor, job = std::move(aJob)]() mutable {
        job();
        job = nullptr;  // what the job holds goes before the next job starts
        boost::asio::post(anExecutor, [this, aFiber] { Finished(aFiber); });
      },
      anExecutor);
  aFiber->Resume();
}

// The next waiting job takes over the fiber, on its own I/O thread.
void WorkerPool::Finished(Fiber* aFiber) {
  std::unique_lock lock(fLock);
  if (!fWaiting.empty()) {
    Waiting next = std::move(fWaiting.front());
    fWaiting.pop_front();
    lock.unlock();
    boost::asio::any_io_executor executor = next.executor;
    boost::asio::dispatch(executor, [this, aFiber, next = std::move(next)]() mutable {
      Run(aFiber, std::move(next.executor), std::move(next.job));
    });
    return;
  }
  std::unique_ptr<Fiber> fiber(aFiber);
  if (fIdle.size() < kMaxIdleFibers) fIdle.push_back(std::move(fiber));
  if (--fRunning == 0) fSettled.notify_all();
}

}  // namespace relay
