// Relayed QovixUpload calls per second, through the relay's listener to the TLS test upstream
// (client certificate required, a new connection per call), side by side with a client that
// calls the same upstream directly with the same certificate. The relayed run is measured with
// and without reuse of built TLS contexts; the ratios against the direct rate come last.
#include <benchmark/benchmark.h>

#include <iostream>
#include <map>
#include <memory>

#include "client/TLSContextCache.h"
#include "client/uROIndyHTTPChannel.h"
#include "contract/HalcyraLibrary_Intf.h"
#include "contract/HalcyraService_Proxy.h"
#include "contract/RelaySettings.h"
#include "soap/uROSOAPMessage.h"
#include "support/HttpRelayServer.h"
#include "support/TestPaths.h"
#include "support/UpstreamServer.h"

using namespace relay;
using namespace relay::test;

namespace {

const std::string kHospitalCode = "H12345678";
const std::string kClaim = "<claims><claim id=\"1\" amount=\"1500.00\">" + std::string(2000, 'x') + "</claim></claims>";

UpstreamServer* gUpstream = nullptr;
THttpRelayServer* gRelay = nullptr;

void DirectCalls(benchmark::State& state) {
  TIdSSLIOHandlerSocketOpenSSL tls;
  tls.SSLOptions = {.CertFile = CertPath("client.pem"), .KeyFile = CertPath("client.key"),
                    .RootCertFile = CertPath("ca.pem")};
  TROIndyHTTPChannel channel;
  channel.IndyClient().IOHandler = &tls;
  channel.SetTargetURL(gUpstream->Url());
  TROSOAPMessage message;
  IHalcyraServicePtr upstream = CoHalcyraService::Create(message, channel);
  for (auto _ : state) benchmark::DoNotOptimize(upstream->QovixUpload("user", "pass", kHospitalCode, kClaim));
  state.SetItemsProcessed(state.iterations());
}

void RelayedCalls(benchmark::State& state) {
  TSSLContextCache::Instance().Clear();
  TSSLContextCache::Instance().SetCapacity(state.range(0) ? 4 : 0);
  TParameters parameters = {
      {"pUserName", "user"}, {"pUserPassword", "pass"}, {"pHospitalCode", kHospitalCode}, {"pXML", kClaim}};
  for (auto _ : state) {
    THttpReply reply = PostSoap(gRelay->Port(), "QovixUpload", parameters);
    if (reply.status != 200) {
      state.SkipWithError(("relay answered " + reply.statusLine + ": " + reply.body).c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  TSSLContextCache::Instance().SetCapacity(4);
}

BENCHMARK(DirectCalls)->UseRealTime()->MinTime(3.0);
BENCHMARK(RelayedCalls)->Arg(1)->ArgName("reuse")->UseRealTime()->MinTime(3.0);
BENCHMARK(RelayedCalls)->Arg(0)->ArgName("reuse")->UseRealTime()->MinTime(3.0);

// Keeps each run's rate so the ratios can be printed after the usual table.
class RateReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> rates;
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      auto found = run.counters.find("items_per_second");
      if (found != run.counters.end() && !run.error_occurred) rates[run.benchmark_name()] = found->second;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RegisterHalcyraLibraryTypes();
  UpstreamServer upstream;
  upstream.SetReply(UpstreamReply::Soap(SoapStringResult("QovixUpload", "ticket 42")));
  RelayState().SetRelaySettings({{upstream.Url()}, CertPath("client.pem"), CertPath("client.key"), "",
                                 CertPath("ca.pem")});
  RelayState().SetRegisteredHospitalCode(kHospitalCode);
  THttpRelayServer relay{TUpstreamFactory{}};
  gUpstream = &upstream;
  gRelay = &relay;

  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  double direct = reporter.rates["DirectCalls/min_time:3.000/real_time"];
  for (const char* reuse : {"1", "0"}) {
    double relayed = reporter.rates[std::string("RelayedCalls/reuse:") + reuse + "/min_time:3.000/real_time"];
    if (direct > 0 && relayed > 0)
      std::cout << "relayed/direct with context reuse " << (*reuse == '1' ? "on:  " : "off: ") << relayed / direct
                << "\n";
  }
  UnregisterHalcyraLibraryTypes();
  return 0;
}
