// The last 24 hours of calls in 10-minute buckets, for the status page's chart: per bucket the
// calls by result and their durations, from which the 95th percentile is read. Its size is fixed
// when it is made (a ring of buckets, each a fixed histogram): a day's worth of buckets or a flood
// of calls costs no further memory, and adding a call allocates nothing. It lives in memory only;
// a restart begins it anew, and it says since when it counts.
#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "log/CallEvents.h"

namespace relay {

class CallHistory {
 public:
  using Time = std::chrono::system_clock::time_point;
  using Clock = std::function<Time()>;

  static constexpr std::chrono::minutes kBucketLength{10};
  static constexpr std::size_t kBuckets = 24 * 6;
  // Duration classes for the percentile: four per doubling (each edge about 19 % above the one
  // before) from 0.25 ms up to about 524 s, past the longest upstream attempt; slower calls fall
  // into a last, unbounded class.
  static constexpr std::size_t kDurationClasses = 4 * 21 + 2;

  struct Bucket {
    Time start;
    std::uint32_t answered = 0;
    std::uint32_t fault = 0;
    std::uint32_t refused = 0;
    // The duration under which 95 % of the bucket's calls ended: the upper edge of the class
    // holding the 95th-percentile call, so it errs on the slow side by less than a class (the
    // largest duration when that call is in the unbounded class). None without calls.
    std::optional<std::chrono::nanoseconds> p95;
    std::uint32_t Calls() const { return answered + fault + refused; }
  };
  struct BucketSeries {
    Time since;                   // when the record began counting
    std::vector<Bucket> buckets;  // kBuckets, the oldest first; the last holds now
  };

  // Counts calls as aClock tells the time they end (tests give their own clock).
  explicit CallHistory(Clock aClock = [] { return std::chrono::system_clock::now(); });

  void Add(const CallRecord& aCall);
  BucketSeries Series() const;

  // The upper edge of each duration class, shortest first; the last is unbounded.
  static std::chrono::nanoseconds DurationClassEdge(std::size_t aClass);

 private:
  struct Slot {
    std::int64_t number = -1;  // the bucket's number since 1970; -1: never used
    std::uint32_t byResult[3] = {};
    std::array<std::uint32_t, kDurationClasses> durations{};
  };
  static std::int64_t BucketNumber(Time aTime);
  Slot& SlotOf(std::int64_t aNumber);
  const Slot& SlotOf(std::int64_t aNumber) const;

  Clock fClock;
  Time fSince;
  mutable std::mutex fLock;
  std::array<Slot, kBuckets> fSlots{};
};

// A record that takes every call ending while it lives.
class SubscribedCallHistory : public CallHistory {
 public:
  SubscribedCallHistory() : fSubscription([this](const CallRecord& call) { Add(call); }) {}

 private:
  CallSubscription fSubscription;
};

}  // namespace relay
