// Prints, after the benchmarks ran, how many times slower a measured case was than its
// baseline, next to Google Benchmark's own table.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace relay::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Each pair: measured benchmark name, baseline benchmark name, target ratio.
  struct Pair {
    std::string measured, baseline;
    double target;
  };
  explicit RatioReporter(std::vector<Pair> pairs) : fPairs(std::move(pairs)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration) fTimes[run.run_name.function_name].push_back(run.GetAdjustedCPUTime());
    ConsoleReporter::ReportRuns(runs);
  }

  // Prints the ratios; false when one is over its target.
  bool PrintRatios() const {
    bool ok = true;
    for (const Pair& p : fPairs) {
      double measured = Fastest(p.measured), baseline = Fastest(p.baseline);
      if (measured <= 0 || baseline <= 0) continue;
      double ratio = measured / baseline;
      std::printf("ratio %s / %s = %.2f (target <= %.1f)%s\n", p.measured.c_str(), p.baseline.c_str(), ratio, p.target,
                  ratio <= p.target ? "" : "  OVER TARGET");
      ok = ok && ratio <= p.target;
    }
    return ok;
  }

 private:
  // The fastest repetition's CPU time (0 when it did not run): on a machine others share, the
  // least disturbed run is the steadiest measure of the work itself.
  double Fastest(const std::string& name) const {
    auto found = fTimes.find(name);
    if (found == fTimes.end() || found->second.empty()) return 0;
    return *std::min_element(found->second.begin(), found->second.end());
  }

  std::vector<Pair> fPairs;
  std::map<std::string, std::vector<double>> fTimes;
};

// Runs the registered benchmarks with the reporter; the exit status says whether every ratio
// met its target.
// Unless the command line says otherwise, each case runs in many short repetitions,
// interleaved with the others, so both sides of a ratio see the same machine load.
inline int RunWithRatios(int argc, char** argv, std::vector<RatioReporter::Pair> pairs) {
  std::vector<char*> args{argv[0], const_cast<char*>("--benchmark_repetitions=15"),
                          const_cast<char*>("--benchmark_min_time=0.1"),
                          const_cast<char*>("--benchmark_enable_random_interleaving=true")};
  args.insert(args.end(), argv + 1, argv + argc);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  RatioReporter reporter(std::move(pairs));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  bool ok = reporter.PrintRatios();
  benchmark::Shutdown();
  return ok ? 0 : 1;
}

}  // namespace relay::bench
