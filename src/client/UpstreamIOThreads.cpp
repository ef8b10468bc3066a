/*
 * Runs a fixed pool of single-threaded event loops and hands them out in turn from a shared
 * counter.
 */
#include "client/UpstreamIOThreads.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

namespace relay {
namespace {

namespace asio = boost::asio;

class TUpstreamIOThreads {
 public:
  TUpstreamIOThreads() {
    // The count may be reported as 0 when unknown; without the floor, Next would take a remainder
    // by zero.
    unsigned count = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < count; ++i) {
      asio::io_context& loop = *fLoops.emplace_back(std::make_unique<asio::io_context>(1));
      // Without the guard, run would return at once on an idle loop and end its thread.
      fGuards.push_back(asio::make_work_guard(loop));
      fThreads.emplace_back([&loop] { loop.run(); });
    }
  }

  ~TUpstreamIOThreads() {
    // The guards still hold here, so only stop makes run return and lets the joins finish.
    for (auto& loop : fLoops) loop->stop();
    for (auto& thread : fThreads) thread.join();
  }

  asio::any_io_executor Next() {
    return fLoops[fNext.fetch_add(1, std::memory_order_relaxed) % fLoops.size()]->get_executor();
  }

 private:
  std::vector<std::unique_ptr<asio::io_context>> fLoops;
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> fGuards;
  std::vector<std::thread> fThreads;
  std::atomic<std::size_t> fNext{0};
};

}  // namespace

asio::any_io_executor NextUpstreamExecutor() {
  static TUpstreamIOThreads threads;
  return threads.Next();
}

}  // namespace relay
