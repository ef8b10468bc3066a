/*
 * Turns raw bytes into a parsed request and answers questions about it. ReadHTTPRequest sets the
 * limits on a parser, feeds it until it is done or fails, then either builds an HTTPRequestInfo
 * from the released message or maps the error to a status through ReadErrorStatus. The constructor
 * splits the target once, so later reads of path and query need no parsing.
 */
#include "http/HTTPRequestInfo.h"

#include <algorithm>
#include <boost/asio/buffer.hpp>
#include <boost/beast/http/error.hpp>

namespace relay {

namespace http = boost::beast::http;

namespace {
constexpr std::uint32_t kHeaderLimit = 64 * 1024;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::string URLDecode(std::string_view text, bool plusAsSpace) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Both digits must exist: "%2F" becomes "/" (2 * 16 + 15 = 47), while a trailing "%2" is
    // copied unchanged.
    if (c == '%' && i + 2 < text.size()) {
      int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    decoded += (plusAsSpace && c == '+') ? ' ' : c;
  }
  return decoded;
}

HTTPRequestInfo::HTTPRequestInfo(BeastRequest message, std::string remoteIP)
    : fMessage(std::move(message)), fRemoteIP(std::move(remoteIP)) {
  std::string_view target = ToStringView(fMessage.target());
  // An absolute-form target ("http://host/path") names the same document as its path.
  if (std::size_t scheme = target.find("://"); scheme != std::string_view::npos && scheme < target.find('/'))
    target = target.substr(std::min(target.find('/', scheme + 3), target.size()));
  // Split before decoding, so an escaped "%3F" stays part of the path instead of starting the
  // query.
  std::size_t query = target.find('?');
  fDocument = URLDecode(target.substr(0, query));
  if (query != std::string_view::npos) fQueryParams = std::string(target.substr(query + 1));
  // A declared but empty body, as with Content-Length: 0, still yields a stream, so PostStream()
  // is null only when no body was announced.
  if (fMessage.has_content_length() || fMessage.chunked() || !fMessage.body().empty())
    fPostStream.emplace(std::move(fMessage.body()));
}

std::string_view HTTPRequestInfo::Header(std::string_view name) const {
  auto field = fMessage.find(boost::beast::string_view(name.data(), name.size()));
  if (field == fMessage.end()) return {};
  // The view points into fMessage and must not outlive this object.
  return ToStringView(field->value());
}

void LimitRequestParser(HTTPRequestParser& aParser, std::size_t aMaxBody) {
  aParser.header_limit(kHeaderLimit);
  aParser.body_limit(aMaxBody);
}

int ReadErrorStatus(const boost::system::error_code& ec) {
  if (ec == http::error::body_limit) return 413;
  if (ec == http::error::header_limit || ec == http::error::buffer_overflow) return 431;
  // bad_method merely supplies the parser's error category; socket errors belong to others and
  // fall through to 0.
  if (ec.category() == make_error_code(http::error::bad_method).category() && ec != http::error::end_of_stream &&
      ec != http::error::partial_message)
    return 400;
  return 0;
}

HTTPRequestReading ReadHTTPRequest(std::string_view aBytes, std::size_t aMaxBody, std::string aRemoteIP) {
  HTTPRequestParser parser;
  LimitRequestParser(parser, aMaxBody);
  boost::system::error_code ec;
  while (!parser.is_done() && !ec) {
    std::size_t used = parser.put(boost::asio::buffer(aBytes.data(), aBytes.size()), ec);
    // One put may stop after the header, so the unread rest goes into the next round.
    aBytes.remove_prefix(used);
    if (ec == http::error::need_more || (!ec && used == 0)) {
      // Nothing more will come, as when a client hangs up.
      ec = {};
      if (!parser.got_some()) return {};
      parser.put_eof(ec);
      if (!ec && !parser.is_done()) ec = http::error::partial_message;
    }
  }
  // A truncated request arrives here as partial_message and so gets status 0.
  if (ec) return {std::nullopt, ReadErrorStatus(ec)};
  return {HTTPRequestInfo(parser.release(), std::move(aRemoteIP)), 0};
}

}  // namespace relay
