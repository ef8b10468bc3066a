// The metrics text: what Prometheus reads from /metrics, and where its numbers come from.
#include <gtest/gtest.h>

#include <chrono>

#include "service/RelayMetrics.h"

namespace relay {
namespace {

// The added line end makes the match reach the end of a line, so an expected count of 5 is not
// satisfied by 50. The start is not anchored.
bool Has(const std::string& text, const std::string& line) { return text.find(line + "\n") != std::string::npos; }

// Builds a finished call as the metrics receive it. Every record carries the same hospital code,
// which lets a test check that the code stays out of the text.
CallRecord Call(const std::string& operation, CallResult result, double seconds,
                std::vector<AttemptRecord> attempts = {}) {
  CallRecord call;
  call.operation = operation;
  call.hospitalCode = "H12345678";
  call.result = result;
  // Going from floating-point seconds to whole nanoseconds needs an explicit cast, which drops any
  // fraction of a nanosecond; 0.04 becomes about 40,000,000.
  call.duration = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
  call.attempts = std::move(attempts);
  return call;
}

// The handshake defaults to None, for attempts that should add nothing to the TLS counters.
AttemptRecord Attempt(const std::string& server, AttemptOutcome outcome,
                      TLSHandshake handshake = TLSHandshake::None) {
  AttemptRecord attempt;
  attempt.server = server;
  attempt.outcome = outcome;
  attempt.handshake = handshake;
  return attempt;
}

// Calls count by operation and result, attempts by server and outcome, TLS handshakes by server
// and resumption; the histogram's buckets are cumulative; the gauges show what is in flight and
// open now.
TEST(RelayMetricsTest, WritesCountersHistogramAndGauges) {
  RelayMetrics metrics;
  const std::string a = "https://a.example/soap", b = "https://b.example/soap";
  // Over the first three calls, server b gets two answers and one timeout, with one full and two
  // resumed handshakes; server a gets two refusals and no handshake.
  metrics.CallFinished(Call("QovixUpload", CallResult::Answered, 0.003,
                            {Attempt(b, AttemptOutcome::Answered, TLSHandshake::Full)}));
  metrics.CallFinished(Call("QovixUpload", CallResult::Answered, 0.04,
                            {Attempt(a, AttemptOutcome::Refused),
                             Attempt(b, AttemptOutcome::Answered, TLSHandshake::Resumed)}));
  metrics.CallFinished(Call("isClaimEligible", CallResult::Fault, 0.04,
                            {Attempt(a, AttemptOutcome::Refused),
                             Attempt(b, AttemptOutcome::TimedOut, TLSHandshake::Resumed)}));
  // Refused calls have no attempts but still count as calls and in the histogram. 7 seconds falls
  // between the bounds 5 and 10 or below 10 at least, so it first shows in the bucket for 10.
  metrics.CallFinished(Call("QovixUpload", CallResult::Refused, 7.0));
  // An empty operation name is reported as "other". 45 seconds exceeds the 30 bound, so only +Inf
  // takes it.
  metrics.CallFinished(Call("", CallResult::Refused, 45.0));
  // The gauges come from the caller, not from the finished calls. Their values all differ, apart
  // from the 2 used twice, so most mix-ups between fields would show.
  const std::string text = metrics.Text({2, 4, {1, 2, 3}, 512});

  EXPECT_TRUE(Has(text, "# TYPE relay_calls_total counter"));
  EXPECT_TRUE(Has(text, "relay_calls_total{operation=\"QovixUpload\",outcome=\"answered\"} 2"));
  EXPECT_TRUE(Has(text, "relay_calls_total{operation=\"QovixUpload\",outcome=\"refused\"} 1"));
  EXPECT_TRUE(Has(text, "relay_calls_total{operation=\"isClaimEligible\",outcome=\"fault\"} 1"));
  EXPECT_TRUE(Has(text, "relay_calls_total{operation=\"other\",outcome=\"refused\"} 1"));
  EXPECT_TRUE(Has(text, "relay_upstream_attempts_total{server=\"" + a + "\",outcome=\"refused\"} 2"));
  EXPECT_TRUE(Has(text, "relay_upstream_attempts_total{server=\"" + b + "\",outcome=\"answered\"} 2"));
  EXPECT_TRUE(Has(text, "relay_upstream_attempts_total{server=\"" + b + "\",outcome=\"timed-out\"} 1"));
  // Handshakes count whatever became of the attempt: one of b's two resumed ones belongs to the
  // attempt that timed out.
  EXPECT_TRUE(Has(text, "relay_upstream_tls_handshakes_total{server=\"" + b + "\",resumed=\"false\"} 1"));
  EXPECT_TRUE(Has(text, "relay_upstream_tls_handshakes_total{server=\"" + b + "\",resumed=\"true\"} 2"));
  EXPECT_FALSE(Has(text, "relay_upstream_tls_handshakes_total{server=\"" + a));
  EXPECT_TRUE(Has(text, "# TYPE relay_call_duration_seconds histogram"));
  // Durations are 0.003, 0.04, 0.04, 7 and 45 seconds. Each bucket includes the ones below it: 1
  // up to 0.005, still 1 at 0.025, 3 at 0.05, 4 at 10 and at 30, and 5 at +Inf, which must equal
  // the count.
  EXPECT_TRUE(Has(text, "relay_call_duration_seconds_bucket{le=\"0.005\"} 1"));
  EXPECT_TRUE(Has(text, "relay_call_duration_seconds_bucket{le=\"0.025\"} 1"));
  EXPECT_TRUE(Has(text, "relay_call_duration_seconds_bucket{le=\"0.05\"} 3"));
  EXPECT_TRUE(Has(text, "relay_call_duration_seconds_bucket{le=\"10\"} 4"));
  EXPECT_TRUE(Has(text, "relay_call_duration_seconds_bucket{le=\"30\"} 4"));
  EXPECT_TRUE(Has(text, "relay_call_duration_seconds_bucket{le=\"+Inf\"} 5"));
  EXPECT_TRUE(Has(text, "relay_call_duration_seconds_count 5"));
  EXPECT_TRUE(Has(text, "relay_calls_in_flight 2"));
  EXPECT_TRUE(Has(text, "relay_open_connections 4"));
  EXPECT_TRUE(Has(text, "relay_connections_refused_total{limit=\"not_allowed\"} 1"));
  EXPECT_TRUE(Has(text, "relay_connections_refused_total{limit=\"per_source\"} 2"));
  EXPECT_TRUE(Has(text, "relay_connections_refused_total{limit=\"total\"} 3"));
  EXPECT_TRUE(Has(text, "relay_request_body_bytes 512"));
  // The hospital code is in every call record but must not reach the metrics text, neither as a
  // label nor otherwise.
  EXPECT_EQ(text.find("H12345678"), std::string::npos);
}

// Lookups of a server's name count by where its addresses came from; a server named by its address
// needs none and counts none.
TEST(RelayMetricsTest, CountsNameLookupsByOutcome) {
  RelayMetrics metrics;
  const std::string named = "https://insurer.example/soap", byAddress = "https://192.0.2.1/soap";
  // Adds the lookup outcome, which the shared Attempt helper does not set.
  auto attempt = [](const std::string& server, AttemptOutcome outcome, LookupOutcome lookup) {
    AttemptRecord record = Attempt(server, outcome);
    record.lookup = lookup;
    return record;
  };
  metrics.CallFinished(Call("QovixUpload", CallResult::Answered, 0.01,
                            {attempt(named, AttemptOutcome::Answered, LookupOutcome::Answered)}));
  // One call with two attempts: the name lookup fails, then the server named by address answers.
  // The failed lookup must count although the call as a whole was answered.
  metrics.CallFinished(Call("QovixUpload", CallResult::Answered, 0.01,
                            {attempt(named, AttemptOutcome::NameNotFound, LookupOutcome::Failed),
                             attempt(byAddress, AttemptOutcome::Answered, LookupOutcome::None)}));
  // Three repeats give the cached outcome a count that differs from the 1 expected of the others.
  for (int i = 0; i < 3; ++i)
    metrics.CallFinished(Call("QovixUpload", CallResult::Answered, 0.01,
                              {attempt(named, AttemptOutcome::Answered, LookupOutcome::Cached)}));
  const std::string text = metrics.Text({});

  EXPECT_TRUE(Has(text, "# TYPE relay_upstream_dns_lookups_total counter"));
  EXPECT_TRUE(Has(text, "relay_upstream_dns_lookups_total{server=\"" + named + "\",outcome=\"answered\"} 1"));
  EXPECT_TRUE(Has(text, "relay_upstream_dns_lookups_total{server=\"" + named + "\",outcome=\"cached\"} 3"));
  EXPECT_TRUE(Has(text, "relay_upstream_dns_lookups_total{server=\"" + named + "\",outcome=\"failed\"} 1"));
  // The search text stops before the outcome, so a line for this server with any outcome, even one
  // counting 0, fails the test.
  EXPECT_EQ(text.find("relay_upstream_dns_lookups_total{server=\"" + byAddress), std::string::npos);
}

// Each configured server says whether it is up or resting and how often it rested; the
// certificates' ends are Unix times, and a relay without a root file has no root gauge.
TEST(RelayMetricsTest, WritesServerStatesAndCertificateEnds) {
  RelayMetrics metrics;
  ServerState resting("https://a.example/soap");
  resting.failuresInRow = 2;
  resting.rests = 3;
  // The rest must still be running when Text is called, so its end is set ten seconds ahead of the
  // clock.
  resting.restingUntil = std::chrono::system_clock::now() + std::chrono::seconds(10);
  resting.certificateEnd = std::chrono::system_clock::from_time_t(1893456000);
  // The second server keeps its defaults: it must show as up with 0 rests, so those two lines are
  // written even for a server with nothing to report.
  const std::string text = metrics.Text({}, {resting, ServerState("https://b.example/soap")});
  EXPECT_TRUE(Has(text, "relay_upstream_server_up{server=\"https://a.example/soap\"} 0"));
  EXPECT_TRUE(Has(text, "relay_upstream_server_up{server=\"https://b.example/soap\"} 1"));
  EXPECT_TRUE(Has(text, "relay_upstream_server_rests_total{server=\"https://a.example/soap\"} 3"));
  EXPECT_TRUE(Has(text, "relay_upstream_server_rests_total{server=\"https://b.example/soap\"} 0"));
  EXPECT_TRUE(Has(text, "relay_upstream_certificate_expiry_timestamp_seconds{server=\"https://a.example/soap\"} 1893456000"));
  // With no certificate end known the line is left out; a 0 would read as a certificate that ended
  // in 1970.
  EXPECT_EQ(text.find("relay_upstream_certificate_expiry_timestamp_seconds{server=\"https://b.example"), std::string::npos);
  // The client's end is the first argument and the root's the second; the two numbers differ so
  // that swapping them would fail.
  EXPECT_TRUE(Has(CertificateMetricsText(1893456000, 1767225600),
                  "relay_certificate_expiry_timestamp_seconds{certificate=\"client\"} 1893456000"));
  EXPECT_TRUE(Has(CertificateMetricsText(1893456000, 1767225600),
                  "relay_certificate_expiry_timestamp_seconds{certificate=\"root\"} 1767225600"));
  // A root end of 0 stands for no root file.
  EXPECT_EQ(CertificateMetricsText(1893456000, 0).find("certificate=\"root\""), std::string::npos);
}

// A server line is the operator's text: quotes, backslashes and line ends cannot break the format.
TEST(RelayMetricsTest, EscapesLabelValues) {
  RelayMetrics metrics;
  // The server name holds a real quote, backslash and line end. In the text each must become two
  // characters, a backslash followed by a quote, a backslash or the letter n, so the sample stays
  // on one line.
  metrics.CallFinished(Call("QovixUpload", CallResult::Fault, 1, {Attempt("a\"b\\c\nd", AttemptOutcome::Refused)}));
  EXPECT_TRUE(Has(metrics.Text({}),
                  "relay_upstream_attempts_total{server=\"a\\\"b\\\\c\\nd\",outcome=\"refused\"} 1"));
}

}  // namespace
}  // namespace relay
