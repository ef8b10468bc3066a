// What the status page's 24-hour record costs: its memory (printed before the runs, fixed when it
// is made) and the time one finished call takes to count into it, alone and with two threads
// counting at once, against reading the whole series as each page view does.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "log/CallHistory.h"

using namespace relay;

namespace {

CallRecord FinishedCall(int i) {
  CallRecord call;
  call.operation = "QovixUpload";
  call.hospitalCode = "H12345678";
  call.result = i % 50 ? CallResult::Answered : CallResult::Fault;
  call.duration = std::chrono::microseconds(20000 + 997 * (i % 400));
  return call;
}

CallHistory& SharedHistory() {
  static CallHistory history;
  return history;
}

// A call counted with the system clock, as the relay counts it.
void BM_AddCall(benchmark::State& state) {
  const CallRecord calls[4] = {FinishedCall(1), FinishedCall(50), FinishedCall(123), FinishedCall(399)};
  int i = 0;
  for (auto _ : state) SharedHistory().Add(calls[i++ & 3]);
}
BENCHMARK(BM_AddCall);
BENCHMARK(BM_AddCall)->Threads(2);

// The same without reading the clock, to show what the clock costs of it.
void BM_AddCallFixedClock(benchmark::State& state) {
  const auto now = std::chrono::system_clock::now();
  CallHistory history([now] { return now; });
  const CallRecord calls[4] = {FinishedCall(1), FinishedCall(50), FinishedCall(123), FinishedCall(399)};
  int i = 0;
  for (auto _ : state) history.Add(calls[i++ & 3]);
}
BENCHMARK(BM_AddCallFixedClock);

// The 144 buckets with their percentiles, every one holding calls, taken once per page view.
void BM_Series(benchmark::State& state) {
  auto clock = std::chrono::system_clock::now() - std::chrono::hours(24);
  CallHistory history([&clock] { return clock; });
  for (std::size_t bucket = 0; bucket < CallHistory::kBuckets; ++bucket, clock += CallHistory::kBucketLength)
    for (int i = 0; i < 700; ++i) history.Add(FinishedCall(i));
  clock -= CallHistory::kBucketLength;
  for (auto _ : state) benchmark::DoNotOptimize(history.Series().buckets.data());
}
BENCHMARK(BM_Series);

}  // namespace

int main(int argc, char** argv) {
  std::printf("24-hour record: %zu bytes in one piece (%zu buckets of 10 minutes, %zu duration classes each); "
              "counting a call allocates nothing, so it stays this size\n",
              sizeof(CallHistory), CallHistory::kBuckets, CallHistory::kDurationClasses);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
