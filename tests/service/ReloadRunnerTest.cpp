// The service's reloads on their own thread: a reading that hangs holds neither a stop nor a request.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "service/ReloadRunner.h"

namespace relay {
namespace {

using namespace std::chrono_literals;

// A reading that waits until the test lets it end, and counts what the runner does with it. Shared
// with the runner's thread, which a stop may leave behind.
struct Readings {
  std::mutex lock;
  std::condition_variable changed;
  bool released = false;
  int reads = 0, applied = 0, dropped = 0;

  // Waits at most 10 s for the condition; false when it did not come.
  template <typename Condition>
  bool WaitFor(Condition aCondition) {
    std::unique_lock guard(lock);
    return changed.wait_for(guard, 10s, [&] { return aCondition(); });
  }
  void Release() {
    std::lock_guard guard(lock);
    released = true;
    changed.notify_all();
  }
};

ReloadRunner::Read HeldReading(const std::shared_ptr<Readings>& aReadings) {
  return [aReadings]() -> ReloadRunner::Apply {
    std::unique_lock guard(aReadings->lock);
    ++aReadings->reads;
    aReadings->changed.notify_all();
    aReadings->changed.wait(guard, [&] { return aReadings->released; });
    // Tells the test when the result is done with, applied or not.
    std::shared_ptr<void> done(nullptr, [aReadings](void*) {
      std::lock_guard guard(aReadings->lock);
      ++aReadings->dropped;
      aReadings->changed.notify_all();
    });
    return [aReadings, done] {
      std::lock_guard guard(aReadings->lock);
      ++aReadings->applied;
    };
  };
}

// Requests that come while a reading runs are not lost: they make one more reading after it, not
// one each.
TEST(ReloadRunnerTest, RequestsDuringAReadingRunOnceAfterIt) {
  auto readings = std::make_shared<Readings>();
  ReloadRunner runner(HeldReading(readings));
  EXPECT_TRUE(runner.Request());
  ASSERT_TRUE(readings->WaitFor([&] { return readings->reads == 1; }));
  EXPECT_FALSE(runner.Request());
  EXPECT_FALSE(runner.Request());
  readings->Release();
  ASSERT_TRUE(readings->WaitFor([&] { return readings->dropped == 2; }));
  EXPECT_FALSE(runner.Stop());  // nothing was running: the thread is joined
  EXPECT_EQ(readings->reads, 2);
  EXPECT_EQ(readings->applied, 2);
}

// A stop while a reading hangs returns at once and says how long it ran; the reading, when it ends
// after all, is put in use no more.
TEST(ReloadRunnerTest, AStopLeavesAHangingReadingBehind) {
  auto readings = std::make_shared<Readings>();
  std::optional<std::chrono::steady_clock::duration> running;
  {
    ReloadRunner runner(HeldReading(readings));
    runner.Request();
    ASSERT_TRUE(readings->WaitFor([&] { return readings->reads == 1; }));
    running = runner.Stop();
  }
  ASSERT_TRUE(running);
  EXPECT_GE(*running, std::chrono::steady_clock::duration::zero());
  readings->Release();
  ASSERT_TRUE(readings->WaitFor([&] { return readings->dropped == 1; }));
  EXPECT_EQ(readings->applied, 0);
}

}  // namespace
}  // namespace relay
