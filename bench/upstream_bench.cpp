// Relayed QovixUpload calls per second, through the relay's listener to the TLS test upstream
// (client certificate required, a new connection per call), side by side with a client that
// calls the same upstream directly with the same certificate. The relayed run is measured with
// and without reuse of built TLS contexts; the ratios against the direct rate come last.
#include <benchmark/benchmark.h>

#include <ctime>
#include <iostream>
#include <map>
#include <memory>
#include <vector>

#include "client/TLSContextCache.h"
#include "client/HTTPUpstreamChannel.h"
#include "contract/HalcyraLibrary_Intf.h"
#include "contract/HalcyraService_Proxy.h"
#include "contract/RelaySettings.h"
#include "soap/SoapMessage.h"
#include "support/HttpRelayServer.h"
#include "support/TestPaths.h"
#include "support/UpstreamServer.h"

using namespace relay;
using namespace relay::test;

namespace {

const std::string kHospitalCode = "H12345678";
const std::string kClaim = "<claims><claim id=\"1\" amount=\"1500.00\">" + std::string(2000, 'x') + "</claim></claims>";

UpstreamServer* gUpstream = nullptr;

// CPU time of the whole process per call: the relay, the upstream and the caller together.
class ProcessCpu {
 public:
  explicit ProcessCpu(benchmark::State& state) : fState(state), fStart(std::clock()) {}
  ~ProcessCpu() {
    double ms = 1000.0 * static_cast<double>(std::clock() - fStart) / CLOCKS_PER_SEC;
    fState.counters["process_cpu_ms"] = benchmark::Counter(ms, benchmark::Counter::kAvgIterations);
  }

 private:
  benchmark::State& fState;
  std::clock_t fStart;
};
HttpRelayServer* gRelay = nullptr;

void DirectCalls(benchmark::State& state) {
  UpstreamTLS tls;
  tls.SSLOptions.CertFile = CertPath("client.pem");
  tls.SSLOptions.KeyFile = CertPath("client.key");
  tls.SSLOptions.RootCertFile = CertPath("ca.pem");
  HTTPUpstreamChannel channel;
  channel.Client().TLSSettings = &tls;
  channel.ServerLocators().Add().SetUrl(gUpstream->Url());
  SoapMessage message;
  IHalcyraServicePtr upstream = CoHalcyraService::Create(message, channel);
  ProcessCpu cpu(state);
  for (auto _ : state) benchmark::DoNotOptimize(upstream->QovixUpload("user", "pass", kHospitalCode, kClaim));
  state.SetItemsProcessed(state.iterations());
}

void RelayedCalls(benchmark::State& state) {
  const RelayConfigPtr config = gRelay->RelayOf().Config();
  config->contexts->Clear();
  config->contexts->SetCapacity(state.range(0) ? 4 : 0);
  Parameters parameters = {
      {"pUserName", "user"}, {"pUserPassword", "pass"}, {"pHospitalCode", kHospitalCode}, {"pXML", kClaim}};
  ProcessCpu cpu(state);
  for (auto _ : state) {
    HttpReply reply = PostSoap(gRelay->Port(), "QovixUpload", parameters);
    if (reply.status != 200) {
      state.SkipWithError(("relay answered " + reply.statusLine + ": " + reply.body).c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  config->contexts->SetCapacity(4);
}

// Repeated and interleaved (see main), compared by their medians: the machine's other load
// then weighs on each kind of call alike.
BENCHMARK(DirectCalls)->UseRealTime()->MinTime(2.0)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(RelayedCalls)->Arg(1)->ArgName("reuse")->UseRealTime()->MinTime(2.0)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(RelayedCalls)->Arg(0)->ArgName("reuse")->UseRealTime()->MinTime(2.0)->Repetitions(3)->ReportAggregatesOnly(true);

// Keeps each run's rate so the ratios can be printed after the usual table.
class RateReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> rates;
  std::map<std::string, double> cpu;
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.aggregate_name != "median") continue;
      std::string name = run.run_name.function_name + "/" + run.run_name.args;
      if (auto found = run.counters.find("items_per_second"); found != run.counters.end()) rates[name] = found->second;
      if (auto found = run.counters.find("process_cpu_ms"); found != run.counters.end()) cpu[name] = found->second;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  UpstreamServer upstream;
  upstream.SetReply(UpstreamReply::Soap(SoapStringResult("QovixUpload", "ticket 42")));
  HttpRelayServer relay{UpstreamFactory{},
                         {{{upstream.Url()}, CertPath("client.pem"), CertPath("client.key"), "", CertPath("ca.pem")},
                          kHospitalCode}};
  gUpstream = &upstream;
  gRelay = &relay;

  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  // Rates suffer from the machine's other load; CPU per call (direct over relayed) does not.
  double direct = reporter.rates["DirectCalls/"];
  double directCpu = reporter.cpu["DirectCalls/"];
  for (const char* reuse : {"1", "0"}) {
    std::string name = std::string("RelayedCalls/reuse:") + reuse;
    double relayed = reporter.rates[name];
    double relayedCpu = reporter.cpu[name];
    if (direct > 0 && relayed > 0 && relayedCpu > 0)
      std::cout << "context reuse " << (*reuse == '1' ? "on:  " : "off: ") << "relayed/direct calls per second "
                << relayed / direct << ", CPU per call direct/relayed " << directCpu / relayedCpu << "\n";
  }
  return 0;
}
