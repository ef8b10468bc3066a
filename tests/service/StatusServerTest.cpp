// The status port: health for a load balancer, metrics for Prometheus, nothing else.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

#include "service/StatusServer.h"
#include "support/HttpTestClient.h"

namespace relay {
namespace {

// /healthz follows the check at each request; /metrics carries the text in Prometheus's type.
TEST(StatusServerTest, AnswersHealthAndMetrics) {
  std::atomic<bool> healthy = true;
  StatusServer status({"127.0.0.1", 0}, [&] { return healthy.load(); }, [] { return std::string("up 1\n"); });

  test::HttpReply health = test::Get(status.Port(), "/healthz");
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(health.body, "ok\n");
  healthy = false;
  health = test::Get(status.Port(), "/healthz");
  EXPECT_EQ(health.status, 503);
  EXPECT_EQ(health.body, "unavailable\n");

  const test::HttpReply metrics = test::Get(status.Port(), "/metrics");
  EXPECT_EQ(metrics.status, 200);
  EXPECT_EQ(metrics.Header("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
  EXPECT_EQ(metrics.body, "up 1\n");

  EXPECT_EQ(test::Get(status.Port(), "/").status, 404);
  EXPECT_EQ(test::Get(status.Port(), "/healthz/x").status, 404);
}

// Given a report, / is an HTML page and /status the same in JSON; a caller's text in either is
// escaped, so it can neither add markup to the page nor break the JSON.
TEST(StatusServerTest, ServesTheStatusPageWithCallerTextEscaped) {
  RecentCall call{std::chrono::system_clock::now(), "<script>x</script>", "H1\"\\\n", CallResult::Refused,
                   "refused: unknown operation", std::chrono::milliseconds(3)};
  StatusReport report;
  report.version = "1.2.3";
  report.registered = "H12345678 <HOSPITAL>";
  report.clientNotAfter = std::chrono::system_clock::now() + std::chrono::hours(49);
  report.servers = {{"https://a.example/soap", {}, "up", {}}};
  report.calls = {call};
  StatusServer status({"127.0.0.1", 0}, [] { return true; }, [] { return std::string(); }, [&] { return report; });

  const test::HttpReply page = test::Get(status.Port(), "/");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.Header("Content-Type"), "text/html; charset=utf-8");
  for (const char* part : {"Registered to H12345678 &lt;HOSPITAL&gt;", "&lt;script&gt;x&lt;/script&gt;",
                           "<td class=\"wrap\">https://a.example/soap</td><td><span class=\"badge ok\">up</span></td><td>never</td>"
                           "<td>none</td>", "<td>3.0</td>"})
    EXPECT_NE(page.body.find(part), std::string::npos) << part << " in\n" << page.body;
  EXPECT_EQ(page.body.find("<script>"), std::string::npos);

  const test::HttpReply json = test::Get(status.Port(), "/status");
  EXPECT_EQ(json.status, 200);
  EXPECT_EQ(json.Header("Content-Type"), "application/json");
  for (const char* part : {"\"hospitalCode\":\"H1\\\"\\\\\\u000a\"", "\"daysLeft\":3", "\"result\":\"refused\"",
                           "\"lastSuccess\":null"})
    EXPECT_NE(json.body.find(part), std::string::npos) << part << " in\n" << json.body;
}

// 1,100 silent connections from 19 addresses, each address under its cap, take every connection
// of the status port: a new one ends the oldest of them instead of being refused, so the health
// check is answered at once.
TEST(StatusServerTest, HealthCheckGetsThroughSilentConnections) {
  constexpr int kSilent = 1100;
#ifndef _WIN32
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);
  if (limit.rlim_cur < 4 * kSilent) GTEST_SKIP() << "this process may open only " << limit.rlim_cur << " files";
#endif
  StatusServer status({"127.0.0.1", 0}, [] { return true; }, [] { return std::string(); });
  std::vector<std::unique_ptr<test::HttpConnection>> silent;
  for (int i = 0; i < kSilent; ++i) {
    const std::string source = "127.0.0." + std::to_string(2 + i % 19);
    silent.push_back(std::make_unique<test::HttpConnection>(status.Port(), std::chrono::seconds(2), source.c_str()));
  }

  const auto started = std::chrono::steady_clock::now();
  const test::HttpReply health = test::Get(status.Port(), "/healthz");
  EXPECT_EQ(health.status, 200);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
  EXPECT_TRUE(silent.front()->WaitUntilClosed());
}

// A taken port stops the start with the listener's own message.
TEST(StatusServerTest, RefusesATakenPort) {
  StatusServer first({"127.0.0.1", 0}, [] { return true; }, [] { return std::string(); });
  try {
    StatusServer second({"127.0.0.1", first.Port()}, [] { return true; }, [] { return std::string(); });
    ADD_FAILURE() << "two status servers on one port";
  } catch (const std::exception& error) {
    EXPECT_NE(std::string(error.what()).find("Could not bind socket to 127.0.0.1:" + std::to_string(first.Port())),
              std::string::npos)
        << error.what();
  }
}

}  // namespace
}  // namespace relay
