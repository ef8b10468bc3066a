// The relay's counters for /metrics, in the Prometheus text format. Labels take few values: the
// operation, an outcome word and the server line; never a hospital code or a caller's address.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "client/ServerRests.h"
#include "log/CallRecord.h"
#include "http/ConnectionLimits.h"

namespace relay {

// What the listener counts itself, read when the metrics are asked for.
struct ListenerFigures {
  std::int64_t callsInFlight = 0;
  std::int64_t openConnections = 0;
  ConnectionLimits::RefusalCounts refusedConnections;
  std::size_t requestBodyBytes = 0;
};

class RelayMetrics {
 public:
  // Upper bounds of the call-duration buckets, in seconds: relayed calls take from a few
  // milliseconds to the upstream time limits.
  static constexpr std::array<double, 12> kDurationBuckets = {0.005, 0.01, 0.025, 0.05, 0.1, 0.25,
                                                              0.5,   1,    2.5,   5,    10,  30};

  // Counts a finished call and its upstream attempts.
  void CallFinished(const CallRecord& aCall);

  // The metrics text, with the listener's own figures and the state of each configured server
  // as whoever asks read them.
  std::string Text(const ListenerFigures& aListener, const std::vector<ServerState>& aServers = {}) const;

 private:
  mutable std::mutex fLock;
  std::map<std::pair<std::string, std::string>, std::uint64_t> fCalls;     // (operation, outcome)
  std::map<std::pair<std::string, std::string>, std::uint64_t> fAttempts;  // (server, outcome)
  std::map<std::pair<std::string, std::string>, std::uint64_t> fHandshakes;  // (server, resumed)
  std::map<std::pair<std::string, std::string>, std::uint64_t> fLookups;     // (server, outcome)
  std::array<std::uint64_t, kDurationBuckets.size()> fDurationCounts{};     // per bucket, not cumulative
  std::uint64_t fDurationCount = 0;
  double fDurationSum = 0;
};

// The end of the client certificate and of the earliest root certificate, in seconds since 1970,
// as gauges; a root of 0 (no root file) is left out.
std::string CertificateMetricsText(std::int64_t aClientNotAfter, std::int64_t aRootNotAfter);

// Lines the log could not write to its file, as a counter.
std::string LogMetricsText(std::uint64_t aWriteFailures);

// Whether the last reading of the settings (start or reload) succeeded and when one last did, with
// the build's version and OpenSSL's, as Prometheus names them.
std::string ReloadMetricsText(bool aLastSucceeded, std::int64_t aLastSuccess);

}  // namespace relay
