/*
 * Orders one call's servers with the resting ones last, and records how each attempt ended. An
 * Order claims probes when built, Ended turns an outcome into a cleared record or a new rest, and
 * the destructor gives back claims never used. The records are shared between calls under one
 * lock, which is not recursive: Record expects it held, while Release takes it itself. Log lines
 * are written after it is let go.
 */
#include "client/ServerRests.h"

#include <algorithm>
#include <ctime>

#include "log/RelayLog.h"
#include "platform/DateTime.h"
#include "platform/StringUtils.h"

namespace relay {
namespace {

std::string SecondsText(std::chrono::system_clock::duration aDuration) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(aDuration).count()) + "s";
}

}  // namespace

ServerRests::Order::Order(ServerRests& aRests, const std::vector<std::string>& aServers)
    : fRests(aRests), fServers(aServers), fProbing(aServers.size(), false) {
  std::vector<std::size_t> resting;
  const Clock::time_point now = fRests.Now();
  std::lock_guard lock(fRests.fLock);
  for (std::size_t i = 0; i < aServers.size(); ++i) {
    RestRecord& record = fRests.Record(aServers[i]);
    // The failure count outlives the rest, so a count above zero with no rest running marks a
    // server due for a probe.
    const bool restEnded = record.state.failuresInRow > 0 && !record.state.Resting(now);
    if (record.state.Resting(now) || (restEnded && record.probing)) {
      resting.push_back(i);
      continue;
    }
    // Claimed under the lock, so two calls cannot take the same probe; a server listed twice is
    // claimed at its first position and put last for its second.
    if (restEnded) record.probing = fProbing[i] = true;
    fPositions.push_back(i);
  }
  fPositions.insert(fPositions.end(), resting.begin(), resting.end());
}

ServerRests::Order::~Order() {
  for (std::size_t i = 0; i < fServers.size(); ++i)
    if (fProbing[i]) fRests.Release(fServers[i]);
}

void ServerRests::Order::Answered(std::size_t aPosition) {
  // Cleared here so the destructor does not release a probe that another call may claim once the
  // record is free.
  fProbing[aPosition] = false;
  int failures = 0;
  {
    std::lock_guard lock(fRests.fLock);
    RestRecord& record = fRests.Record(fServers[aPosition]);
    record.probing = false;
    failures = record.state.failuresInRow;
    record.state.failuresInRow = 0;
    record.state.restingUntil = {};
  }
  if (failures > 0)
    LogNotice(LogLine("server-back").Add("server", fServers[aPosition]).Add("failures", std::to_string(failures)));
}

void ServerRests::Order::FailedWithoutAnswer(std::size_t aPosition, const std::string& aReason) {
  fProbing[aPosition] = false;
  ServerState state;
  Clock::duration rest{};
  {
    std::lock_guard lock(fRests.fLock);
    RestRecord& record = fRests.Record(fServers[aPosition]);
    record.probing = false;
    // A call that began before the rest did adds nothing: the server is already resting for it.
    const Clock::time_point now = fRests.Now();
    if (record.state.Resting(now)) return;
    const int doublings = std::min(record.state.failuresInRow, 30);
    // With the default rests the first failure gives 10 s, the third 40 s and the fifth 160 s; the
    // sixth would give 320 s and is cut to 300 s.
    rest = std::min(fRests.FirstRest * (std::int64_t{1} << doublings), fRests.LongestRest);
    ++record.state.failuresInRow;
    ++record.state.rests;
    record.state.restingUntil = now + rest;
    record.state.reason = aReason;
    // A copy, since the record may change once the lock is released, before the line is logged.
    state = record.state;
  }
  LogWarning(LogLine("server-resting")
                 .Add("server", state.server)
                 .Add("reason", state.reason)
                 .Add("rest", SecondsText(rest))
                 .Add("failures", std::to_string(state.failuresInRow)));
}

void ServerRests::Order::Ended(std::size_t aPosition, const UpstreamAttempt& anAttempt) {
  // An unset time keeps the certificate end already recorded. The lock is released before the
  // calls below, which take it themselves.
  if (anAttempt.serverCertificateEnd != Clock::time_point{}) {
    std::lock_guard lock(fRests.fLock);
    fRests.Record(fServers[aPosition]).state.certificateEnd = anAttempt.serverCertificateEnd;
  }
  if (anAttempt.stage == UpstreamStage::Answered)
    Answered(aPosition);
  else
    FailedWithoutAnswer(aPosition, anAttempt.error);
}

std::vector<ServerState> ServerRests::States() const {
  std::lock_guard lock(fLock);
  std::vector<ServerState> states;
  for (const auto& [server, record] : fRecords) states.push_back(record.state);
  return states;
}

std::vector<ServerState> ServerRests::StatesOf(const std::vector<std::string>& aLines) const {
  std::lock_guard lock(fLock);
  std::vector<ServerState> states;
  for (const std::string& line : aLines) {
    const std::string server = Trim(line);
    if (server.empty() || std::any_of(states.begin(), states.end(), [&](auto& s) { return s.server == server; }))
      continue;
    // Looked up with find rather than Record, so asking about a server does not create a record
    // for it.
    const auto found = fRecords.find(server);
    states.push_back(found == fRecords.end() ? ServerState(server) : found->second.state);
  }
  return states;
}

ServerRests::RestRecord& ServerRests::Record(const std::string& aServer) {
  RestRecord& record = fRecords[aServer];
  record.state.server = aServer;
  return record;
}

void ServerRests::Release(const std::string& aServer) {
  std::lock_guard lock(fLock);
  Record(aServer).probing = false;
}

std::string ServerStateText(const ServerState& aState, std::chrono::system_clock::time_point aNow) {
  // A server whose rest has run out reads as up, though its failures still count.
  if (!aState.Resting(aNow)) return "up";
  const std::time_t until = std::chrono::system_clock::to_time_t(aState.restingUntil);
  const std::tm parts = LocalCalendar(until);
  char time[16];
  std::strftime(time, sizeof time, "%H:%M:%S", &parts);
  std::string text = std::string("resting until ") + time + " (" + ShownValue(aState.reason) + "), " +
                     std::to_string(aState.failuresInRow) + (aState.failuresInRow == 1 ? " failure" : " failures") +
                     " in a row";
  return text;
}

}  // namespace relay
