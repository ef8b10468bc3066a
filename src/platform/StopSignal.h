// Lets a listener that is switching off end the upstream exchanges its calls are waiting on. The
// thread handling a call names the signal of its listener; the upstream client asks for it.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace relay {

class TStopSignal {
 public:
  using TCallback = std::function<void()>;

  // Calls every registered callback once; later registrations are refused.
  void Stop();
  bool Stopped() const;

  // Registers aCallback to run when the signal stops; false, without registering, when it already has.
  // The callback may run on another thread, under the signal's lock, until Unsubscribe returns.
  bool Subscribe(std::uint64_t& aId, TCallback aCallback);
  void Unsubscribe(std::uint64_t aId);

  // The signal of the call the current thread is handling, or none.
  static TStopSignal* Current();

  // Names the signal of the current thread's call for the scope's life.
  class TScope {
   public:
    explicit TScope(TStopSignal& aSignal);
    ~TScope();
    TScope(const TScope&) = delete;
    TScope& operator=(const TScope&) = delete;

   private:
    TStopSignal* fPrevious;
  };

 private:
  mutable std::mutex fLock;
  bool fStopped = false;
  std::uint64_t fNextId = 0;
  std::map<std::uint64_t, TCallback> fCallbacks;
};

}  // namespace relay
