// Holds a fixed number of threads until the last one arrives, so that they then run at once.
// std::barrier and std::latch would say the same, but mingw-w64's libstdc++ (GCC 12) waits for
// them on a condition variable it checks and notifies outside its mutex: a wake-up that falls
// between the check and the wait is lost and the threads wait for ever.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace relay::test {

class StartGate {
 public:
  explicit StartGate(std::size_t count) : fWaiting(count) {}
  StartGate(const StartGate&) = delete;
  StartGate& operator=(const StartGate&) = delete;

  void ArriveAndWait() {
    std::unique_lock lock(fLock);
    if (fWaiting > 0 && --fWaiting == 0) {
      fOpened.notify_all();
      return;
    }
    fOpened.wait(lock, [this] { return fWaiting == 0; });
  }

 private:
  std::mutex fLock;
  std::condition_variable fOpened;
  std::size_t fWaiting;
};

}  // namespace relay::test
