// One parsed HTTP request and the reply under construction, as the listener hands them to the
// endpoint's handler. The reply body is complete before anything is sent, so its length is known.
#pragma once
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ByteStream.h"
#include "http/RequestBody.h"

namespace relay {

inline std::string_view ToStringView(boost::beast::string_view text) { return {text.data(), text.size()}; }

class HTTPRequestInfo {
 public:
  using BeastRequest = boost::beast::http::request<RequestBody>;

  HTTPRequestInfo() = default;
  // Takes the message's body over as the post stream when the request carried one.
  HTTPRequestInfo(BeastRequest message, std::string remoteIP);

  std::string_view Command() const { return ToStringView(fMessage.method_string()); }
  // The URL-decoded path without the query.
  const std::string& Document() const { return fDocument; }
  // The text after "?" in the target, as sent.
  const std::string& QueryParams() const { return fQueryParams; }
  std::string_view Host() const { return Header("Host"); }
  const std::string& RemoteIP() const { return fRemoteIP; }
  // Header names compare without regard to case, as HTTP defines them; empty when absent.
  std::string_view Header(std::string_view name) const;
  const BeastRequest& Message() const { return fMessage; }
  // The request body, or none when the request carried no body.
  ByteStream* PostStream() { return fPostStream ? &*fPostStream : nullptr; }

 private:
  BeastRequest fMessage;
  std::string fDocument;
  std::string fQueryParams;
  std::string fRemoteIP;
  std::optional<ByteStream> fPostStream;
};

struct HTTPResponseInfo {
  int ResponseNo = 200;
  std::string ContentType;     // sent only when not empty
  std::string ServerSoftware;  // the Server header, sent only when not empty
  ByteStream ContentStream;
};

// Decodes %XX escapes; a malformed escape is kept as it stands.
std::string URLDecode(std::string_view text, bool plusAsSpace = false);

// Every reader of requests sets its parser up so: the header up to 64 KiB, the body up to aMaxBody.
using HTTPRequestParser = boost::beast::http::request_parser<RequestBody>;
void LimitRequestParser(HTTPRequestParser& aParser, std::size_t aMaxBody);

// The status a request that could not be read is answered with (413, 431 or 400), or 0 when the
// client went away or ran out of time and is owed no answer.
int ReadErrorStatus(const boost::system::error_code& ec);

// One request read from bytes as a reader reads it from a connection: the request, or the status
// it is refused with (0: the bytes end before the request does).
struct HTTPRequestReading {
  std::optional<HTTPRequestInfo> request;
  int errorStatus = 0;
};
HTTPRequestReading ReadHTTPRequest(std::string_view aBytes, std::size_t aMaxBody, std::string aRemoteIP);

}  // namespace relay
