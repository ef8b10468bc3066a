// The 24-hour record of calls behind the status page's chart.
#include <gtest/gtest.h>

#include <chrono>
#include <numeric>
#include <vector>

#include "log/CallHistory.h"

namespace relay {
namespace {

using namespace std::chrono_literals;
using Time = CallHistory::Time;

// A record whose clock the test moves; it begins at 09:03 on a day of 2026 (UTC).
class CallHistoryTest : public ::testing::Test {
 protected:
  static constexpr Time kStart =
      Time(std::chrono::sys_days(std::chrono::year(2026) / 12 / 17).time_since_epoch() + 9h + 3min);

  void Call(CallResult aResult, std::chrono::nanoseconds aDuration) {
    CallRecord call;
    call.result = aResult;
    call.duration = aDuration;
    history.Add(call);
  }

  Time now = kStart;
  CallHistory history{[this] { return now; }};
};

std::uint64_t TotalCalls(const CallHistory::BucketSeries& aSeries) {
  return std::accumulate(aSeries.buckets.begin(), aSeries.buckets.end(), std::uint64_t{0},
                         [](std::uint64_t sum, const CallHistory::Bucket& bucket) { return sum + bucket.Calls(); });
}

// Calls land in the 10-minute bucket of the time they end, counted by result; the series ends with
// the bucket that holds now, begins 24 hours before it, and says since when the record counts.
TEST_F(CallHistoryTest, CountsCallsPerBucketByResult) {
  Call(CallResult::Answered, 5ms);
  Call(CallResult::Fault, 5ms);
  now = kStart + 6min;  // 09:09: still the 09:00 bucket
  Call(CallResult::Answered, 5ms);
  now = kStart + 7min;  // 09:10
  Call(CallResult::Refused, 5ms);
  Call(CallResult::Refused, 5ms);
  now = kStart + 40min;  // 09:43

  const CallHistory::BucketSeries series = history.Series();
  EXPECT_EQ(series.since, kStart);
  ASSERT_EQ(series.buckets.size(), CallHistory::kBuckets);
  const auto bucketAt = [&](std::chrono::minutes aTimeOfDay) {
    const Time start = Time(std::chrono::floor<std::chrono::days>(kStart).time_since_epoch() + aTimeOfDay);
    for (const CallHistory::Bucket& bucket : series.buckets)
      if (bucket.start == start) return bucket;
    ADD_FAILURE() << "no bucket at " << aTimeOfDay.count() << " min";
    return CallHistory::Bucket{};
  };
  EXPECT_EQ(series.buckets.back().start, bucketAt(9h + 40min).start);
  EXPECT_EQ(series.buckets.front().start, series.buckets.back().start - 24h + 10min);
  const CallHistory::Bucket nine = bucketAt(9h);
  EXPECT_EQ((std::vector<std::uint32_t>{nine.answered, nine.fault, nine.refused}),
            (std::vector<std::uint32_t>{2, 1, 0}));
  const CallHistory::Bucket ten = bucketAt(9h + 10min);
  EXPECT_EQ((std::vector<std::uint32_t>{ten.answered, ten.fault, ten.refused}), (std::vector<std::uint32_t>{0, 0, 2}));
  EXPECT_EQ(bucketAt(9h + 20min).Calls(), 0u);
  EXPECT_FALSE(bucketAt(9h + 20min).p95);
  EXPECT_EQ(TotalCalls(series), 5u);
}

// The 95th percentile is the call of rank ceil(0.95 n), given as the upper edge of its duration
// class: never below the true value, and less than one class (19 %) above it.
TEST_F(CallHistoryTest, Gives95thPercentileOfEachBucket) {
  struct Case {
    const char* name;
    std::vector<std::chrono::nanoseconds> durations;
    std::chrono::nanoseconds expected;
  };
  std::vector<std::chrono::nanoseconds> oneToHundred;
  for (int ms = 1; ms <= 100; ++ms) oneToHundred.push_back(std::chrono::milliseconds(ms));
  const std::vector<Case> cases = {
      {"one call", {40ms}, 40ms},
      {"1 to 100 ms", oneToHundred, 95ms},
      {"95 fast, 5 slow", [] {
         std::vector<std::chrono::nanoseconds> d(95, 2ms);
         d.insert(d.end(), 5, 3s);
         return d;
       }(), 2ms},
      {"94 fast, 6 slow", [] {
         std::vector<std::chrono::nanoseconds> d(94, 2ms);
         d.insert(d.end(), 6, 3s);
         return d;
       }(), 3s},
      {"under the shortest edge", {10us, 0ns}, 250us},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    now += 10min;
    for (auto duration : c.durations) Call(CallResult::Answered, duration);
    const std::optional<std::chrono::nanoseconds> p95 = history.Series().buckets.back().p95;
    ASSERT_TRUE(p95);
    EXPECT_GE(*p95, c.expected);
    EXPECT_LT(std::chrono::duration<double>(*p95) / std::chrono::duration<double>(c.expected), 1.19);
  }
}

// A call slower than the last bounded class still has a percentile: the largest duration.
TEST_F(CallHistoryTest, SlowerThanEveryClassGivesTheLargestDuration) {
  Call(CallResult::Fault, 20min);
  EXPECT_EQ(history.Series().buckets.back().p95, std::chrono::nanoseconds::max());
}

// Two days of calls, each bucket flooded: the series keeps its 144 buckets and only the last 24
// hours' calls, however many came; counts from a day before never leak into a reused bucket.
TEST_F(CallHistoryTest, KeepsItsSizeAfterDaysOfBucketsAndAFlood) {
  constexpr int kCallsPerBucket = 2000;
  for (std::size_t bucket = 0; bucket < 2 * CallHistory::kBuckets; ++bucket) {
    for (int i = 0; i < kCallsPerBucket; ++i) Call(i % 100 ? CallResult::Answered : CallResult::Fault, 1ms * (i % 50));
    now += 10min;
  }
  now -= 10min;
  const CallHistory::BucketSeries series = history.Series();
  ASSERT_EQ(series.buckets.size(), CallHistory::kBuckets);
  EXPECT_EQ(TotalCalls(series), CallHistory::kBuckets * kCallsPerBucket);
  for (const CallHistory::Bucket& bucket : series.buckets) {
    EXPECT_EQ(bucket.answered, kCallsPerBucket * 99u / 100);
    EXPECT_EQ(bucket.fault, kCallsPerBucket / 100u);
  }
  EXPECT_EQ(series.since, kStart);

  // A quiet day after: every bucket is empty again.
  now += 24h;
  EXPECT_EQ(TotalCalls(history.Series()), 0u);
}

// A clock set back by a day drops the call instead of wiping today's bucket, which takes the same place.
TEST_F(CallHistoryTest, DropsACallWhenTheClockWentBackADay) {
  Call(CallResult::Answered, 1ms);
  now = kStart - 24h;
  Call(CallResult::Fault, 1ms);
  now = kStart;
  EXPECT_EQ(history.Series().buckets.back().answered, 1u);
  EXPECT_EQ(TotalCalls(history.Series()), 1u);
}

}  // namespace
}  // namespace relay
