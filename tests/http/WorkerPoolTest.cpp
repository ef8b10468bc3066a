// Requests run on fibers of one I/O thread: a request waiting on its socket, or on a slow lookup,
// must leave the thread to the others, keep its own call state, and wait its turn beyond the cap
// (and for an upstream place).
#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/error.hpp>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/TimedSocket.h"
#include "platform/CallerLink.h"
#include "platform/Fiber.h"
#include "platform/StopSignal.h"
#include "http/WorkerPool.h"

namespace relay {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// One I/O thread and a pool whose jobs run on it; the pool goes first, while the thread still runs.
class WorkerPoolTest : public ::testing::Test {
 protected:
  void TearDown() override {
    pool.reset();
    work.reset();
    thread.join();
  }

  // Returns once the pool has the job: it may have run up to its first wait.
  void Submit(WorkerPool::Job aJob) {
    std::promise<void> taken;
    asio::post(io, [&, job = std::move(aJob)]() mutable {
      pool->Submit(io.get_executor(), std::move(job));
      taken.set_value();
    });
    taken.get_future().wait();
  }

  // Connects to a server that never answers and waits aWait for a byte that never comes.
  void WaitOnSilentServer(std::chrono::milliseconds aWait) {
    TimedSocket socket;
    socket.WaitUntil(Clock::now() + aWait);
    boost::system::error_code ec;
    socket.Connect(silent.local_endpoint(), ec);
    ASSERT_FALSE(ec) << ec.message();
    char byte = 0;
    socket.read_some(asio::buffer(&byte, 1), ec);
    EXPECT_EQ(ec, boost::beast::error::timeout);
  }

  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
  std::thread thread{[this] { io.run(); }};
  std::unique_ptr<WorkerPool> pool = std::make_unique<WorkerPool>(100);
  asio::io_context listening;
  asio::ip::tcp::acceptor silent{listening, {asio::ip::make_address("127.0.0.1"), 0}};
};

TEST_F(WorkerPoolTest, AWaitingJobLeavesItsThreadToTheOthers) {
  std::atomic<int> waitsOver = 0;
  std::atomic<int> waitsOverWhenQuickRan = -1;
  for (int i = 0; i < 8; ++i) {
    Submit([&] {
      WaitOnSilentServer(500ms);
      ++waitsOver;
    });
  }
  const auto submitted = Clock::now();
  std::atomic<Clock::duration> quickTook{};
  Submit([&] {
    waitsOverWhenQuickRan = waitsOver.load();
    quickTook = Clock::now() - submitted;
  });
  pool.reset();
  EXPECT_EQ(waitsOverWhenQuickRan, 0);
  EXPECT_LT(quickTook.load(), 400ms);
  EXPECT_EQ(waitsOver, 8);
}

// Two calls take turns on the thread; each must still find its own stop signal after a wait.
TEST_F(WorkerPoolTest, EachJobKeepsItsOwnCallState) {
  StopSignal first, second;
  std::atomic<int> mixedUp = 0;
  for (StopSignal* signal : {&first, &second, &first, &second}) {
    Submit([&, signal] {
      StopSignal::Scope scope(*signal);
      WaitOnSilentServer(100ms);
      if (StopSignal::Current() != signal) ++mixedUp;
    });
  }
  pool.reset();
  EXPECT_EQ(mixedUp, 0);
  EXPECT_EQ(StopSignal::Current(), nullptr);
}

TEST_F(WorkerPoolTest, JobsBeyondTheCapWaitTheirTurnInOrder) {
  pool->SetMaxJobs(2);
  std::mutex lock;
  std::vector<int> started;
  int runningAtMost = 0, running = 0;
  for (int i = 0; i < 5; ++i) {
    Submit([&, i] {
      {
        std::lock_guard guard(lock);
        started.push_back(i);
        runningAtMost = std::max(runningAtMost, ++running);
      }
      WaitOnSilentServer(100ms);
      std::lock_guard guard(lock);
      --running;
    });
  }
  pool.reset();
  EXPECT_EQ(started, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(runningAtMost, 2);
}

// Calls beyond the upstream places wait for one in order; a call whose caller hangs up while it
// waits leaves the queue without a place, and the others go on in their turn.
TEST_F(WorkerPoolTest, UpstreamPlacesGoInOrderAndAHangUpLeavesTheQueue) {
  UpstreamPlaces places(1);
  std::vector<std::unique_ptr<CallerLink>> links;
  for (int i = 0; i < 4; ++i) links.push_back(std::make_unique<CallerLink>(places));
  std::mutex lock;
  std::vector<std::string> events;
  for (int i = 0; i < 4; ++i) {
    Submit([&, i] {
      const bool placed = links[i]->TakePlace(nullptr);
      {
        std::lock_guard guard(lock);
        events.push_back(std::to_string(i) + (placed ? " placed" : " left"));
      }
      if (placed) WaitOnSilentServer(50ms);
      links[i]->GivePlace();
    });
  }
  asio::post(io, [&] { links[2]->HangUp(); });
  pool.reset();
  EXPECT_EQ(events, (std::vector<std::string>{"0 placed", "2 left", "1 placed", "3 placed"}));
}

}  // namespace
}  // namespace relay
