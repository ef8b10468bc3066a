// A SOAP call as the endpoint hands it to the message: the input's first line is the SOAPAction
// header, the rest the request body. The message reads it, the relay service answers through a
// stand-in upstream, and the reply or fault is written.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzRelay.h"
#include "server/HTTPRequestTransport.h"
#include "server/MessageServer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace relay;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t lineEnd = input.find('\n');
  std::string_view action = lineEnd == std::string_view::npos ? input : input.substr(0, lineEnd);
  std::string_view body = lineEnd == std::string_view::npos ? std::string_view() : input.substr(lineEnd + 1);

  HTTPRequestInfo::BeastRequest message(boost::beast::http::verb::post, "/SOAP", 11);
  message.set("SOAPAction", boost::beast::string_view(action.data(), action.size()));
  message.set(boost::beast::http::field::content_type, "text/xml; charset=utf-8");
  HTTPRequestInfo request(std::move(message), "127.0.0.1");
  HTTPResponseInfo reply;
  HTTPRequestTransport transport(request, reply);

  HTTPEndpoint& server = fuzz::RelayOf().Server();
  CallMessagePtr clone = server.Dispatchers().Item(0).CloneMessage();
  ByteStream requestStream{std::string(body)};
  ByteStream responseStream;
  ProcessIncomingMessage(clone.get(), &transport, requestStream, responseStream, server.ClassFactories());
  return 0;
}
