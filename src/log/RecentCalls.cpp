/*
 * Keeps the newest calls and the last success and failure per server line. The subscription feeds
 * Add on the thread that served the call, while readers compare Version and copy everything with
 * Snapshot. One mutex guards all of it, so a snapshot's version matches its contents.
 */
#include "log/RecentCalls.h"

#include "log/LogLine.h"

namespace relay {
namespace {

// The server that answered, or why the call got no answer.
std::string CallOutcome(const CallRecord& aCall) {
  switch (aCall.result) {
    case CallResult::Answered: {
      if (aCall.attempts.empty()) return "answered";
      std::string text = aCall.attempts.back().server;
      // The last attempt is the one that answered: with three attempts, the text ends in "(after 2
      // failed)".
      if (aCall.attempts.size() > 1) text += " (after " + std::to_string(aCall.attempts.size() - 1) + " failed)";
      return text;
    }
    case CallResult::Refused: return "refused: " + aCall.refusal;
    case CallResult::Fault: break;
  }
  return aCall.faultClass + ": " + ShownValue(aCall.faultText);
}

}  // namespace

std::string AttemptFailureText(const AttemptRecord& anAttempt) {
  std::string text(OutcomeName(anAttempt.outcome));
  if (!anAttempt.reason.empty()) text += ": " + ShownValue(anAttempt.reason);
  return text;
}

RecentCalls::RecentCalls() : fSubscription([this](const CallRecord& call) { Add(call); }) {}

std::uint64_t RecentCalls::Version() const {
  std::lock_guard lock(fLock);
  return fVersion;
}

RecentCalls::SnapshotList RecentCalls::Snapshot() const {
  std::lock_guard lock(fLock);
  return {fVersion, {fCalls.begin(), fCalls.end()}, fServers};
}

void RecentCalls::Add(const CallRecord& aCall) {
  // The strings are built before the lock is taken, which keeps readers and other calls waiting
  // less.
  RecentCall recent{aCall.started,  ShownValue(aCall.operation), ShownValue(aCall.hospitalCode),
                     aCall.result,   CallOutcome(aCall),          aCall.duration};
  std::lock_guard lock(fLock);
  fCalls.push_front(std::move(recent));
  if (fCalls.size() > kCalls) fCalls.pop_back();
  for (const AttemptRecord& attempt : aCall.attempts) {
    // Creates the entry on first contact. A success leaves the last failure in place, and the
    // reverse.
    ServerContact& server = fServers[attempt.server];
    if (attempt.outcome == AttemptOutcome::Answered) {
      server.lastSuccess = attempt.ended;
    } else {
      server.lastFailure = attempt.ended;
      server.failure = AttemptFailureText(attempt);
    }
  }
  ++fVersion;
}

}  // namespace relay
