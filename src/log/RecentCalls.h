// The last calls and what they showed of each server, for whoever shows them (the window, the
// status page). A finished call is added in constant time and nothing is queued per call: a flood
// of calls costs a bounded amount of memory, and a reader a few times a second sees the latest.
// Values a caller chose are kept cut as the log cuts them; no parameter content is kept.
#pragma once
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "log/CallEvents.h"

namespace relay {

struct RecentCall {
  std::chrono::system_clock::time_point started;
  std::string operation;
  std::string hospitalCode;
  CallResult result = CallResult::Answered;
  std::string outcome;  // the server that answered (and how many failed before), or why the call failed
  std::chrono::nanoseconds duration{};
};

// What the calls have shown of one server line.
struct ServerContact {
  std::chrono::system_clock::time_point lastSuccess{};  // never: the epoch
  std::chrono::system_clock::time_point lastFailure{};
  std::string failure;  // the outcome and reason of the last failure
};

class RecentCalls {
 public:
  static constexpr std::size_t kCalls = 100;

  // Takes every call that ends while it lives.
  RecentCalls();

  struct SnapshotList {
    std::uint64_t version = 0;
    std::vector<RecentCall> calls;                   // the newest first
    std::map<std::string, ServerContact> servers;  // by server line
  };
  // Changes with every call added: a reader that saw this version has nothing new to show.
  std::uint64_t Version() const;
  SnapshotList Snapshot() const;

  void Add(const CallRecord& aCall);

 private:
  mutable std::mutex fLock;
  std::uint64_t fVersion = 0;
  std::deque<RecentCall> fCalls;
  std::map<std::string, ServerContact> fServers;
  CallSubscription fSubscription;  // last: it ends before the record it writes into
};

// The outcome of an attempt as shown: its name, and its reason cut as the log cuts it.
std::string AttemptFailureText(const AttemptRecord& anAttempt);

}  // namespace relay
