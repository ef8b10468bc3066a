// The listener's handling step in process (no sockets), and with --serve PORT the relay endpoint
// itself for bench/listener_vs_nginx.sh: it prints "listening <port>" and serves until stdin ends.
#include <benchmark/benchmark.h>

#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "core/Relay.h"

namespace relay {
namespace {

// A call that fails the hospital code check: the full read, dispatch and fault write, no upstream.
const std::string kRefusedCall =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
    "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
    "<SOAP-ENV:Body><NS1:isClaimEligible xmlns:NS1=\"urn:HalcyraLibrary-HalcyraService\">"
    "<pUserName xsi:type=\"xsd:string\">user</pUserName><pUserPassword xsi:type=\"xsd:string\">pw</pUserPassword>"
    "<pHospitalCode xsi:type=\"xsd:string\">H00000000</pHospitalCode><pPIN xsi:type=\"xsd:string\">1</pPIN>"
    "</NS1:isClaimEligible></SOAP-ENV:Body></SOAP-ENV:Envelope>";

// The relay endpoint as the program sets it up, registered to a hospital.
struct RelayEndpoint {
  Relay relay{"", 0};
  HTTPEndpoint& server = relay.Server();

  RelayEndpoint() { relay.Apply({{}, "H12345678"}); }
};

HTTPRequestInfo MakeRequest(boost::beast::http::verb aMethod, const char* aTarget, const std::string& aBody) {
  HTTPRequestInfo::BeastRequest message(aMethod, aTarget, 11);
  message.set(boost::beast::http::field::host, "127.0.0.1");
  if (aMethod == boost::beast::http::verb::post) {
    message.set("SOAPAction", "\"urn:HalcyraLibrary-HalcyraService#isClaimEligible\"");
    message.body() = aBody;
    message.prepare_payload();
  }
  return HTTPRequestInfo(std::move(message), "127.0.0.1");
}

void BM_HandleFavicon(benchmark::State& state) {
  RelayEndpoint endpoint;
  for (auto _ : state) {
    HTTPRequestInfo request = MakeRequest(boost::beast::http::verb::get, "/favicon.ico", {});
    HTTPResponseInfo reply;
    endpoint.server.HandleRequest(request, reply);
    benchmark::DoNotOptimize(reply.ContentStream.Size());
  }
}
BENCHMARK(BM_HandleFavicon);

void BM_HandleRefusedCall(benchmark::State& state) {
  RelayEndpoint endpoint;
  for (auto _ : state) {
    HTTPRequestInfo request = MakeRequest(boost::beast::http::verb::post, "/SOAP", kRefusedCall);
    HTTPResponseInfo reply;
    endpoint.server.HandleRequest(request, reply);
    if (reply.ResponseNo != 500) state.SkipWithError("the call was not refused");
  }
}
BENCHMARK(BM_HandleRefusedCall);

int Serve(int aPort) {
  RelayEndpoint endpoint;
  endpoint.server.SetPort(aPort);
  endpoint.server.Listener().Bindings().push_back({"127.0.0.1", aPort});
  endpoint.server.SetActive(true);
  std::cout << "listening " << endpoint.server.Port() << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}

}  // namespace
}  // namespace relay

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--serve") == 0) return relay::Serve(std::atoi(argv[2]));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
