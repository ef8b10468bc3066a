// Any bytes a client may send on the listener's port: read as one request, as the listener
// reads it, and, when that gives a request with a handler, served by the relay's endpoint.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzRelay.h"
#include "http/HTTPRequestInfo.h"

namespace {
// Small enough that the body limit is reached by inputs the fuzzer makes.
constexpr std::size_t kMaxBody = 64 * 1024;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace relay;
  HTTPRequestReading reading = ReadHTTPRequest({reinterpret_cast<const char*>(data), size}, kMaxBody, "127.0.0.1");
  if (!reading.request) return 0;
  auto method = reading.request->Message().method();
  if (method != boost::beast::http::verb::get && method != boost::beast::http::verb::head &&
      method != boost::beast::http::verb::post)
    return 0;
  HTTPResponseInfo reply;
  fuzz::RelayOf().Server().HandleRequest(*reading.request, reply);
  return 0;
}
