// Runs the service's reloads on a thread of their own, so a settings or certificate file that never
// answers (a FIFO, a hung network mount) holds that thread alone and never the answer to a stop.
#pragma once
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace relay {

class ReloadRunner {
 public:
  // What a reload does once its reading is done: put the result in use, or log why not.
  using Apply = std::function<void()>;
  // Reads everything a reload needs, however long that takes, and touches nothing in use.
  using Read = std::function<Apply()>;

  explicit ReloadRunner(Read aRead);
  ~ReloadRunner();
  ReloadRunner(const ReloadRunner&) = delete;
  ReloadRunner& operator=(const ReloadRunner&) = delete;

  // Starts a reload. False when one is still running: this request then runs once it ends, together
  // with any others that arrive meanwhile.
  bool Request();

  // No reading is put in use from now on. Returns how long the reload still running has run, or
  // nullopt when none runs; a running one is left behind, since its reading may never return.
  std::optional<std::chrono::steady_clock::duration> Stop();

 private:
  // Shared with the thread, which may outlive the runner when a reading never returns.
  struct Shared {
    std::mutex lock;
    std::condition_variable wake;
    bool requested = false;
    bool running = false;
    bool stopped = false;
    std::chrono::steady_clock::time_point started{};
    Read read;
  };
  static void Run(const std::shared_ptr<Shared>& aShared);

  std::shared_ptr<Shared> fShared;
  std::thread fThread;
};

}  // namespace relay
