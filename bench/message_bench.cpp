// One isClaimEligible call through the server's message object (clone, read the request with
// its 27 parameters, write the response) against a bare pugixml parse and save of the same
// request bytes.
#include <pugixml.hpp>

#include <string>

#include "BenchRatio.h"
#include "contract/HalcyraLibrary_Intf.h"
#include "soap/SoapMessage.h"

using namespace relay;

namespace {

// Plays the client through the same message class as the server side, so the request is in the
// form that class writes. Each value carries its parameter's name and position, with #0 for the
// first, so no two are alike.
std::string IsClaimEligibleRequest() {
  SoapMessage client;
  client.SetSerializationOptions(kRelaySerializationOptions);
  client.InitializeRequest(nullptr, "HalcyraLibrary", "HalcyraService", "isClaimEligible");
  const HalcyraOperation* operation = FindHalcyraOperation("isClaimEligible");
  int i = 0;
  for (std::string_view name : operation->parameters) {
    std::string value = "value of " + std::string(name) + " #" + std::to_string(i++);
    client.Write(std::string(name), TypeInfo_AnsiString, &value, 0);
  }
  client.FinalizeMessage();
  ByteStream stream;
  client.WriteToStream(stream);
  return stream.TakeBytes();
}

// Built on the first call and then kept, so both benchmarks work on the same bytes.
const std::string& Request() {
  static const std::string request = IsClaimEligibleRequest();
  return request;
}

void BM_MessageReadWrite(benchmark::State& state) {
  SoapMessage server;
  server.SetSerializationOptions(kRelaySerializationOptions);
  server.SetServerTargetNamespace("http://ws.example.test/HalcyraService/");
  const HalcyraOperation* operation = FindHalcyraOperation("isClaimEligible");
  // Needs a slot for each parameter of the operation: the read loop is bounded by the operation's
  // own list, not by 27.
  std::string values[27];
  for (auto _ : state) {
    CallMessagePtr message = server.Clone();
    ByteStream request(Request());
    message->ReadFromStream(request);
    for (std::size_t i = 0; i < operation->parameters.size(); ++i)
      message->Read(std::string(operation->parameters[i]), TypeInfo_AnsiString, &values[i], 0);
    message->InitializeResponse(nullptr, "HalcyraLibrary", "HalcyraService", "isClaimEligibleResponse");
    message->Write("Result", TypeInfo_AnsiString, &values[0], 0);
    message->FinalizeMessage();
    ByteStream response;
    message->WriteToStream(response);
    benchmark::DoNotOptimize(response.Bytes().data());
  }
}
BENCHMARK(BM_MessageReadWrite);

struct StringWriter : pugi::xml_writer {
  // pugixml may hand over the output in several pieces, so each one is appended.
  std::string out;
  void write(const void* data, std::size_t size) override { out.append(static_cast<const char*>(data), size); }
};

void BM_PugixmlRoundTrip(benchmark::State& state) {
  for (auto _ : state) {
    pugi::xml_document document;
    // load_buffer parses a private copy, which leaves the shared request intact for the next
    // iteration. parse_ws_pcdata also keeps text nodes of pure whitespace, which parse_default
    // drops.
    document.load_buffer(Request().data(), Request().size(), pugi::parse_default | pugi::parse_ws_pcdata,
                         pugi::encoding_utf8);
    StringWriter writer;
    document.save(writer, "", pugi::format_raw, pugi::encoding_utf8);
    benchmark::DoNotOptimize(writer.out.data());
  }
}
BENCHMARK(BM_PugixmlRoundTrip);

}  // namespace

int main(int argc, char** argv) {
  // With fastest times of 30 and 10 microseconds the ratio is 3.00 and passes; 31 against 10 gives
  // 3.10 and exit status 1. The names must match the registered functions, as a pair without times
  // is skipped.
  return relay::bench::RunWithRatios(argc, argv, {{"BM_MessageReadWrite", "BM_PugixmlRoundTrip", 3.0}});
}
