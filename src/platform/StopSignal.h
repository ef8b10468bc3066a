// Lets a listener that is switching off end the upstream exchanges its calls are waiting on. The
// thread handling a call names the signal of its listener; the upstream client asks for it.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace relay {

class StopSignal {
 public:
  using Callback = std::function<void()>;

  // Calls every registered callback once; later registrations are refused.
  void Stop();
  bool Stopped() const;

  // Registers aCallback to run when the signal stops; false, without registering, when it already has.
  // The callback may run on another thread, under the signal's lock, until Unsubscribe returns.
  bool Subscribe(std::uint64_t& aId, Callback aCallback);
  void Unsubscribe(std::uint64_t aId);

  // The signal of the call the current thread is handling, or none.
  static StopSignal* Current();

  // Names the signal of the current thread's call for the scope's life.
  class Scope {
   public:
    explicit Scope(StopSignal& aSignal);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    StopSignal* fPrevious;
  };

 private:
  mutable std::mutex fLock;
  bool fStopped = false;
  std::uint64_t fNextId = 0;
  std::map<std::uint64_t, Callback> fCallbacks;
};

}  // namespace relay
