/*
 * Counts finished calls in a ring of 10-minute slots and turns the ring into a time series on
 * request. Add files a call by the clock's time at that moment, clearing a slot when a newer
 * bucket takes it over. Series walks the bucket numbers up to now and reads a slot only if its
 * stored number matches, so stale slots come out empty. One mutex guards the slots for both.
 */
#include "log/CallHistory.h"

#include <algorithm>
#include <cmath>

namespace relay {
namespace {

using std::chrono::nanoseconds;

constexpr nanoseconds kShortestEdge = std::chrono::microseconds(250);

// Edge i is 0.25 ms times 2^(i/4): edge 4 is 0.5 ms, edge 84 about 524 s. The last is the maximum
// duration, so a search for any duration finds a class.
const std::array<nanoseconds, CallHistory::kDurationClasses>& Edges() {
  static const auto edges = [] {
    std::array<nanoseconds, CallHistory::kDurationClasses> made{};
    for (std::size_t i = 0; i + 1 < made.size(); ++i)
      made[i] = nanoseconds(std::llround(kShortestEdge.count() * std::exp2(i / 4.0)));
    made.back() = nanoseconds::max();
    return made;
  }();
  return edges;
}

// Takes the first edge not below the duration, so a call exactly on an edge belongs to that edge's
// class.
std::size_t DurationClass(nanoseconds aDuration) {
  const auto& edges = Edges();
  return std::lower_bound(edges.begin(), edges.end(), aDuration) - edges.begin();
}

std::size_t ResultIndex(CallResult aResult) {
  switch (aResult) {
    case CallResult::Answered: return 0;
    case CallResult::Fault: return 1;
    case CallResult::Refused: return 2;
  }
  return 1;
}

// The upper edge of the class that holds the call of rank ceil(0.95 n).
std::optional<nanoseconds> Percentile95(const std::array<std::uint32_t, CallHistory::kDurationClasses>& aClasses,
                                        std::uint64_t aCalls) {
  if (aCalls == 0) return std::nullopt;
  // Integer form of the ceiling: 20 calls give rank 19, 10 calls give rank 10.
  const std::uint64_t rank = (aCalls * 95 + 99) / 100;
  std::uint64_t seen = 0;
  for (std::size_t i = 0; i < aClasses.size(); ++i) {
    seen += aClasses[i];
    if (seen >= rank) return Edges()[i];
  }
  return Edges().back();
}

}  // namespace

CallHistory::CallHistory(Clock aClock) : fClock(std::move(aClock)), fSince(fClock()) {}

std::chrono::nanoseconds CallHistory::DurationClassEdge(std::size_t aClass) { return Edges().at(aClass); }

std::int64_t CallHistory::BucketNumber(Time aTime) {
  using BucketLength = std::chrono::duration<std::int64_t, std::ratio<kBucketLength.count() * 60>>;
  return std::chrono::floor<BucketLength>(aTime.time_since_epoch()).count();
}

CallHistory::Slot& CallHistory::SlotOf(std::int64_t aNumber) {
  constexpr auto count = static_cast<std::int64_t>(kBuckets);
  // The second modulo keeps the index in range for numbers before 1970: -1 gives 143.
  return fSlots[static_cast<std::size_t>((aNumber % count + count) % count)];
}

const CallHistory::Slot& CallHistory::SlotOf(std::int64_t aNumber) const {
  return const_cast<CallHistory*>(this)->SlotOf(aNumber);
}

void CallHistory::Add(const CallRecord& aCall) {
  const std::size_t durationClass = DurationClass(aCall.duration);
  const std::size_t result = ResultIndex(aCall.result);
  const std::int64_t number = BucketNumber(fClock());
  std::lock_guard lock(fLock);
  Slot& slot = SlotOf(number);
  if (slot.number > number) return;  // the clock went back a day or more: the call has no place
  // A fresh Slot also zeroes the counts left from the bucket that used this place before.
  if (slot.number < number) slot = Slot{number};
  ++slot.byResult[result];
  ++slot.durations[durationClass];
}

CallHistory::BucketSeries CallHistory::Series() const {
  const std::int64_t newest = BucketNumber(fClock());
  BucketSeries series{fSince, {}};
  series.buckets.reserve(kBuckets);
  std::lock_guard lock(fLock);
  for (std::int64_t number = newest - static_cast<std::int64_t>(kBuckets) + 1; number <= newest; ++number) {
    Bucket& bucket = series.buckets.emplace_back();
    bucket.start = Time(std::chrono::duration_cast<Time::duration>(kBucketLength * number));
    const Slot& slot = SlotOf(number);
    if (slot.number != number) continue;  // no call in it, or one a day older
    bucket.answered = slot.byResult[0];
    bucket.fault = slot.byResult[1];
    bucket.refused = slot.byResult[2];
    bucket.p95 = Percentile95(slot.durations, bucket.Calls());
  }
  return series;
}

}  // namespace relay
