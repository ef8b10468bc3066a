// The status port: health for a load balancer, metrics for Prometheus, nothing else.
#include <gtest/gtest.h>

#include <atomic>

#include "service/StatusServer.h"
#include "support/HttpTestClient.h"

namespace relay {
namespace {

// /healthz follows the check at each request; /metrics carries the text in Prometheus's type.
TEST(StatusServerTest, AnswersHealthAndMetrics) {
  std::atomic<bool> healthy = true;
  TStatusServer status({"127.0.0.1", 0}, [&] { return healthy.load(); }, [] { return std::string("up 1\n"); });

  test::THttpReply health = test::Get(status.Port(), "/healthz");
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(health.body, "ok\n");
  healthy = false;
  health = test::Get(status.Port(), "/healthz");
  EXPECT_EQ(health.status, 503);
  EXPECT_EQ(health.body, "unavailable\n");

  const test::THttpReply metrics = test::Get(status.Port(), "/metrics");
  EXPECT_EQ(metrics.status, 200);
  EXPECT_EQ(metrics.Header("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
  EXPECT_EQ(metrics.body, "up 1\n");

  EXPECT_EQ(test::Get(status.Port(), "/").status, 404);
  EXPECT_EQ(test::Get(status.Port(), "/healthz/x").status, 404);
}

// A taken port stops the start with the listener's own message.
TEST(StatusServerTest, RefusesATakenPort) {
  TStatusServer first({"127.0.0.1", 0}, [] { return true; }, [] { return std::string(); });
  try {
    TStatusServer second({"127.0.0.1", first.Port()}, [] { return true; }, [] { return std::string(); });
    ADD_FAILURE() << "two status servers on one port";
  } catch (const std::exception& error) {
    EXPECT_NE(std::string(error.what()).find("Could not bind socket to 127.0.0.1:" + std::to_string(first.Port())),
              std::string::npos)
        << error.what();
  }
}

}  // namespace
}  // namespace relay
