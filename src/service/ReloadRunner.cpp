/*
 * Runs a read and then its apply on one thread, which shares its state through a shared_ptr.
 * Request and Stop set flags under the lock; Run clears requested before it unlocks to read, so
 * requests made during a reading fold into one further round.
 */
#include "service/ReloadRunner.h"

namespace relay {

ReloadRunner::ReloadRunner(Read aRead) : fShared(std::make_shared<Shared>()) {
  fShared->read = std::move(aRead);
  fThread = std::thread([shared = fShared] { Run(shared); });
}

ReloadRunner::~ReloadRunner() { Stop(); }

bool ReloadRunner::Request() {
  std::lock_guard lock(fShared->lock);
  fShared->requested = true;
  fShared->wake.notify_one();
  return !fShared->running;
}

std::optional<std::chrono::steady_clock::duration> ReloadRunner::Stop() {
  std::optional<std::chrono::steady_clock::duration> running;
  {
    std::lock_guard lock(fShared->lock);
    fShared->stopped = true;
    if (fShared->running) running = std::chrono::steady_clock::now() - fShared->started;
    fShared->wake.notify_one();
  }
  // A second Stop, as from the destructor, finds the thread already joined or detached.
  if (!fThread.joinable()) return running;
  if (running)
    fThread.detach();
  else
    fThread.join();
  return running;
}

void ReloadRunner::Run(const std::shared_ptr<Shared>& aShared) {
  std::unique_lock lock(aShared->lock);
  for (;;) {
    aShared->wake.wait(lock, [&] { return aShared->requested || aShared->stopped; });
    if (aShared->stopped) return;
    aShared->requested = false;
    aShared->running = true;
    aShared->started = std::chrono::steady_clock::now();
    lock.unlock();
    Apply apply = aShared->read();
    lock.lock();
    aShared->running = false;
    // Applied under the lock, so a stop never overlaps it and nothing is applied after one.
    if (aShared->stopped) return;
    // The lock is held here, so an apply must not call Request or Stop.
    apply();
  }
}

}  // namespace relay
