/*
 * Counts finished calls and writes the counts as Prometheus text, together with figures its
 * callers hand in. CallFinished turns one call record into increments of the private maps and
 * duration figures, and Text reads them back. Both hold fLock meanwhile, so a text never shows
 * half a call. The free functions that return text keep no state and write metrics under names of
 * their own, so a caller can join their results to Text's.
 */
#include "service/RelayMetrics.h"

#include <algorithm>
#include <charconv>
#include <sstream>

#include <openssl/crypto.h>

#include "contract/HalcyraLibrary_Intf.h"
#include "platform/Version.h"

namespace relay {
namespace {

// A label value as the text format wants it: backslash, double quote and line feed escaped.
std::string LabelValue(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    if (c == '\\' || c == '"') escaped += '\\';
    // A raw line feed would end the sample line early, so two characters stand in for it and the
    // character itself is skipped.
    if (c == '\n') {
      escaped += "\\n";
      continue;
    }
    escaped += c;
  }
  return escaped;
}

// The shortest text that reads back as the same number: 0.005, not 0.0050000000000000001.
std::string Number(double value) {
  // The shortest form of a double takes at most 24 characters, so the conversion cannot run out of
  // room. No terminator is written: the string is made from the start of the buffer and the
  // returned end pointer.
  char text[32];
  return {text, std::to_chars(text, text + sizeof text, value).ptr};
}

// The help goes out unescaped, so it must hold no line feed or backslash. Call this once for a
// metric, ahead of its samples.
void Header(std::ostream& out, const char* name, const char* type, const char* help) {
  out << "# HELP " << name << ' ' << help << "\n# TYPE " << name << ' ' << type << '\n';
}

// Writes one sample for each label pair, in the map's sorted order; an empty map leaves the header
// alone. Label names are written as they stand, the values escaped.
void LabelledCounter(std::ostream& out, const char* name, const char* first, const char* second,
                     const std::map<std::pair<std::string, std::string>, std::uint64_t>& values) {
  for (const auto& [labels, value] : values)
    out << name << '{' << first << "=\"" << LabelValue(labels.first) << "\"," << second << "=\""
        << LabelValue(labels.second) << "\"} " << value << '\n';
}

}  // namespace

void RelayMetrics::CallFinished(const CallRecord& aCall) {
  // A caller may name any operation; only the contract's own become label values.
  const std::string operation = FindHalcyraOperation(aCall.operation) ? aCall.operation : "other";
  const double seconds = std::chrono::duration<double>(aCall.duration).count();
  std::lock_guard lock(fLock);
  // A pair met for the first time starts at 0 in the map and becomes 1, so a pair that has not
  // occurred has no line in the text.
  ++fCalls[{operation, std::string(CallResultName(aCall.result))}];
  for (const AttemptRecord& attempt : aCall.attempts) {
    ++fAttempts[{attempt.server, std::string(OutcomeName(attempt.outcome))}];
    // None adds nothing, so a server's handshakes can come to fewer than its attempts.
    if (attempt.handshake != TLSHandshake::None)
      ++fHandshakes[{attempt.server, attempt.handshake == TLSHandshake::Resumed ? "true" : "false"}];
    if (attempt.lookup != LookupOutcome::None)
      ++fLookups[{attempt.server, std::string(LookupOutcomeName(attempt.lookup))}];
  }
  // Finds the first bound that is not below the time, since le includes the bound itself: 0.007 s
  // and exactly 0.01 s both go to index 1, whose bound is 0.01. A call longer than 30 s finds no
  // bucket and adds only to the count and the sum.
  const auto bucket = std::lower_bound(kDurationBuckets.begin(), kDurationBuckets.end(), seconds);
  if (bucket != kDurationBuckets.end()) ++fDurationCounts[bucket - kDurationBuckets.begin()];
  ++fDurationCount;
  fDurationSum += seconds;
}

std::string CertificateMetricsText(std::int64_t aClientNotAfter, std::int64_t aRootNotAfter) {
  std::ostringstream out;
  Header(out, "relay_certificate_expiry_timestamp_seconds", "gauge",
         "When a certificate in use ends, in seconds since 1970 (root: the earliest of the root file).");
  out << "relay_certificate_expiry_timestamp_seconds{certificate=\"client\"} " << aClientNotAfter << '\n';
  if (aRootNotAfter != 0)
    out << "relay_certificate_expiry_timestamp_seconds{certificate=\"root\"} " << aRootNotAfter << '\n';
  return out.str();
}

std::string LogMetricsText(std::uint64_t aWriteFailures) {
  std::ostringstream out;
  Header(out, "relay_log_write_failures_total", "counter", "Log lines that could not be written to the log file.");
  out << "relay_log_write_failures_total " << aWriteFailures << '\n';
  return out.str();
}

std::string ReloadMetricsText(bool aLastSucceeded, std::int64_t aLastSuccess) {
  std::ostringstream out;
  Header(out, "relay_build_info", "gauge", "The relay's version and the OpenSSL it runs with.");
  out << "relay_build_info{version=\"" << LabelValue(kVersion) << "\",openssl=\""
      << LabelValue(OpenSSL_version(OPENSSL_VERSION_STRING)) << "\"} 1\n";
  Header(out, "relay_settings_last_reload_successful", "gauge",
         "1 when the last reading of the settings (start or reload) passed every check, else 0.");
  out << "relay_settings_last_reload_successful " << (aLastSucceeded ? 1 : 0) << '\n';
  Header(out, "relay_settings_last_reload_success_timestamp_seconds", "gauge",
         "When the settings were last read successfully, in seconds since 1970.");
  out << "relay_settings_last_reload_success_timestamp_seconds " << aLastSuccess << '\n';
  return out.str();
}

std::string RelayMetrics::Text(const ListenerFigures& aListener, const std::vector<ServerState>& aServers) const {
  // Held until the text is done, so calls that end meanwhile wait in CallFinished. The listener's
  // and servers' figures were read earlier and can be slightly older than the counters.
  std::lock_guard lock(fLock);
  std::ostringstream out;
  Header(out, "relay_calls_total", "counter", "Relayed calls that ended, by operation and outcome.");
  LabelledCounter(out, "relay_calls_total", "operation", "outcome", fCalls);
  Header(out, "relay_upstream_attempts_total", "counter", "Attempts to reach an upstream server, by server and outcome.");
  LabelledCounter(out, "relay_upstream_attempts_total", "server", "outcome", fAttempts);
  Header(out, "relay_upstream_tls_handshakes_total", "counter",
         "TLS handshakes with an upstream server, by server and whether a kept session was resumed.");
  LabelledCounter(out, "relay_upstream_tls_handshakes_total", "server", "resumed", fHandshakes);
  Header(out, "relay_upstream_dns_lookups_total", "counter",
         "Attempts that needed the server's name resolved, by server and by where the addresses came from: a "
         "lookup answered, the cache, or no addresses (a failed lookup, or one remembered as failed).");
  LabelledCounter(out, "relay_upstream_dns_lookups_total", "server", "outcome", fLookups);
  Header(out, "relay_call_duration_seconds", "histogram", "Time from a call's request to its reply.");
  // The member array counts a call in one bucket only, while the format wants each bucket to
  // include the smaller ones. Calls of 0.007, 0.02 and 40 s give 0 for le 0.005, 1 for 0.01, 2
  // from 0.025 to 30, and 3 for +Inf.
  std::uint64_t cumulative = 0;
  for (std::size_t i = 0; i < kDurationBuckets.size(); ++i) {
    cumulative += fDurationCounts[i];
    out << "relay_call_duration_seconds_bucket{le=\"" << Number(kDurationBuckets[i]) << "\"} " << cumulative << '\n';
  }
  out << "relay_call_duration_seconds_bucket{le=\"+Inf\"} " << fDurationCount << '\n'
      << "relay_call_duration_seconds_sum " << Number(fDurationSum) << '\n'
      << "relay_call_duration_seconds_count " << fDurationCount << '\n';
  Header(out, "relay_calls_in_flight", "gauge", "Calls being relayed now.");
  out << "relay_calls_in_flight " << aListener.callsInFlight << '\n';
  Header(out, "relay_open_connections", "gauge", "Connections of callers open now.");
  out << "relay_open_connections " << aListener.openConnections << '\n';
  Header(out, "relay_connections_refused_total", "counter",
         "Connections closed as soon as they were accepted, by the limit that closed them.");
  const ConnectionLimits::RefusalCounts& refused = aListener.refusedConnections;
  out << "relay_connections_refused_total{limit=\"not_allowed\"} " << refused.notAllowed << '\n'
      << "relay_connections_refused_total{limit=\"per_source\"} " << refused.sourceFull << '\n'
      << "relay_connections_refused_total{limit=\"total\"} " << refused.listenerFull << '\n';
  Header(out, "relay_request_body_bytes", "gauge", "Bytes of request bodies read and not yet done with.");
  out << "relay_request_body_bytes " << aListener.requestBodyBytes << '\n';
  const auto now = std::chrono::system_clock::now();
  Header(out, "relay_upstream_server_up", "gauge", "1 while the server is not resting after a failure, else 0.");
  for (const ServerState& server : aServers)
    out << "relay_upstream_server_up{server=\"" << LabelValue(server.server) << "\"} " << (server.Resting(now) ? 0 : 1)
        << '\n';
  Header(out, "relay_upstream_server_rests_total", "counter", "Rests the server was put to after failing.");
  // A second pass over the servers, since the lines of one metric have to stand together under its
  // header.
  for (const ServerState& server : aServers)
    out << "relay_upstream_server_rests_total{server=\"" << LabelValue(server.server) << "\"} " << server.rests << '\n';
  Header(out, "relay_upstream_certificate_expiry_timestamp_seconds", "gauge",
         "When the certificate the server showed at its last successful handshake ends, in seconds since 1970.");
  // A default time point, the clock's epoch, is left out: written as 0 it would read as a
  // certificate that ended in 1970.
  for (const ServerState& server : aServers)
    if (server.certificateEnd != std::chrono::system_clock::time_point{})
      out << "relay_upstream_certificate_expiry_timestamp_seconds{server=\"" << LabelValue(server.server) << "\"} "
          << std::chrono::duration_cast<std::chrono::seconds>(server.certificateEnd.time_since_epoch()).count() << '\n';
  return out.str();
}

}  // namespace relay
