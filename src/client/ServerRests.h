// Servers that failed rest. A server whose attempt failed without an HTTP answer (its name not
// found, the connection refused or timed out, TLS failing, the connection lost, no reply in time)
// is tried after the servers that are not resting, for a while that doubles with each further
// failure in a row; so a dead primary costs one time-out per rest, not one per call. When the
// rest ends, one call at a time tries it in its own place again; an answer, a fault included,
// ends its rest. Every server is still tried once per call when all else fails.
//
// One record per server line, shared by every call of a relay's configuration: Start and reload
// make a new one, so every server starts afresh.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "client/UpstreamAttempt.h"

namespace relay {

struct ServerState {
  explicit ServerState(std::string aServer = {}) : server(std::move(aServer)) {}

  std::string server;
  int failuresInRow = 0;
  std::uint64_t rests = 0;  // rests begun since the record was made
  std::chrono::system_clock::time_point restingUntil{};  // in the past: not resting
  std::string reason;                                     // of the last failure
  std::chrono::system_clock::time_point certificateEnd{};  // of the server's, at the last handshake
  bool Resting(std::chrono::system_clock::time_point aNow) const { return aNow < restingUntil; }
};

class ServerRests {
 public:
  using Clock = std::chrono::system_clock;
  // Where the record reads the time: rests begin and end by it.
  using TimeSource = std::function<Clock::time_point()>;

  // Rests are timed by aNow (tests give their own clock).
  explicit ServerRests(TimeSource aNow = &Clock::now) : fNow(std::move(aNow)) {}
  ServerRests(const ServerRests&) = delete;
  ServerRests& operator=(const ServerRests&) = delete;

  Clock::time_point Now() const { return fNow(); }

  Clock::duration FirstRest = std::chrono::seconds(10);
  Clock::duration LongestRest = std::chrono::minutes(5);

  // The order one call tries aServers in (positions into it): the servers not resting in their
  // order, then the resting ones in theirs. A server whose rest has ended goes in its own place
  // for this call only, while no other call is trying it; the others still see it resting.
  class Order {
   public:
    Order(ServerRests& aRests, const std::vector<std::string>& aServers);
    // A probe claimed and never made is given up, so the next call may make it.
    ~Order();
    Order(const Order&) = delete;
    Order& operator=(const Order&) = delete;

    const std::vector<std::size_t>& Positions() const noexcept { return fPositions; }
    // How the attempt on aServers[aPosition] ended: any HTTP reply ends the server's rest, a
    // failure without one begins or lengthens it; a finished handshake leaves its certificate's end.
    void Ended(std::size_t aPosition, const UpstreamAttempt& anAttempt);

   private:
    void Answered(std::size_t aPosition);
    void FailedWithoutAnswer(std::size_t aPosition, const std::string& aReason);

    ServerRests& fRests;
    const std::vector<std::string>& fServers;
    std::vector<std::size_t> fPositions;
    std::vector<bool> fProbing;  // by position: this call holds the server's probe
  };

  std::vector<ServerState> States() const;
  // Each server of the list once, in list order (blank lines skipped, blanks around a line
  // dropped), with its state; a server that never failed is up.
  std::vector<ServerState> StatesOf(const std::vector<std::string>& aLines) const;

 private:
  struct RestRecord {
    ServerState state;
    bool probing = false;
  };
  RestRecord& Record(const std::string& aServer);
  void Release(const std::string& aServer);

  const TimeSource fNow;
  mutable std::mutex fLock;
  std::map<std::string, RestRecord> fRecords;
};

// "up", or "resting until 10:42:07 (why), 3 failures in a row" (local time).
std::string ServerStateText(const ServerState& aState, std::chrono::system_clock::time_point aNow);

}  // namespace relay
