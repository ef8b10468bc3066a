// The addresses of the upstream servers' names, shared by all calls of one relay configuration
// (Start and reload make a new, empty one). A name is kept for its records' time to live, within
// kShortestLife and kLongestLife; one lookup refreshes it ahead of its end while calls go on with
// the known addresses; a name that does not resolve is remembered as such for kFailureLife, so a
// typo or a dead name server costs one query per few seconds, not one per call. Calls that need a
// name nobody has yet wait on one lookup together. A call waits on its fiber's event loop (the
// lookup runs there, see NameLookup.h); a caller outside a fiber waits on a loop of its own.
#pragma once
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/ip/address.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "client/NameLookup.h"
#include "log/CallRecord.h"

namespace relay {

// Lets another thread end a call's wait for a name: the relay stopping, the caller hanging up.
class NameWaitCancel {
 public:
  // Ends the wait in progress, if any, and every later one at once.
  void Cancel();
  bool Cancelled() const;

 private:
  friend class NameCache;
  mutable std::mutex fLock;
  bool fCancelled = false;
  std::function<void()> fEnd;  // ends the wait in progress
};

class NameCache : public std::enable_shared_from_this<NameCache> {
 public:
  using Clock = std::chrono::steady_clock;
  using Addresses = std::vector<boost::asio::ip::address>;

  static constexpr std::chrono::seconds kShortestLife{1};
  static constexpr std::chrono::seconds kLongestLife{300};
  static constexpr std::chrono::seconds kFailureLife{5};

  struct Options {
    std::string servers;                      // name servers to ask instead of the system's, "address:port,..."
    std::function<Clock::time_point()> now;  // when the cache's entries are judged; empty: the steady clock
  };

  struct Resolved {
    Addresses addresses{};  // empty: the name did not resolve
    LookupOutcome outcome = LookupOutcome::None;
    std::string error{};  // why it did not
    bool timedOut = false;
    bool cancelled = false;
  };

  static std::shared_ptr<NameCache> Create(Options anOptions = {});

  // The addresses of aHost (a name, not an address), waiting for a lookup until aDeadline at most.
  // aFresh: the kept addresses failed, so look the name up again unless a lookup is under way.
  Resolved Resolve(const std::string& aHost, Clock::time_point aDeadline, NameWaitCancel& aCancel,
                    bool aFresh = false);

 private:
  struct Waiter;
  using WaiterPtr = std::shared_ptr<Waiter>;
  struct Entry {
    Addresses addresses;  // empty: the name did not resolve
    std::string error;
    bool timedOut = false;
    Clock::time_point refreshAt{};  // from then on a call starts a lookup ahead of the end
    Clock::time_point expires{};
    bool lookingUp = false;
    std::vector<WaiterPtr> waiters;
  };

  explicit NameCache(Options anOptions);
  Clock::time_point Now() const;
  void StartLookup(const std::string& aKey, Entry& anEntry, const boost::asio::any_io_executor& anExecutor,
                   Clock::time_point aDeadline);
  Resolved Wait(const std::string& aKey, Entry& anEntry, std::unique_lock<std::mutex>& aLock,
                 Clock::time_point aDeadline, NameWaitCancel& aCancel);
  void Answered(const std::string& aKey, NameAnswer anAnswer);
  // Wakes aWaiter with aResult unless it was woken already.
  void End(const std::string& aKey, const WaiterPtr& aWaiter, Resolved aResult);

  const Options fOptions;
  std::mutex fLock;
  std::unordered_map<std::string, Entry> fEntries;  // by lower-case name
};

}  // namespace relay
