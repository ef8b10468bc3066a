/*
 * Splits a parsed request's target into a decoded document path and a raw query string and keeps
 * the body as a stream. The constructor does this work once, and URLDecode serves both it and
 * callers that decode single query values.
 */
#include "server/HTTPRequestInfo.h"

#include <algorithm>

namespace relay {

namespace {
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
    // A malformed or cut-off escape is kept as text: "%41" gives "A", while "%4" and "%zz" pass
    // through unchanged.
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

THTTPRequestInfo::THTTPRequestInfo(TMessage message, std::string remoteIP)
    : fMessage(std::move(message)), fRemoteIP(std::move(remoteIP)) {
  std::string_view target = ToStringView(fMessage.target());
  // An absolute-form target ("http://host/path") names the same document as its path.
  if (std::size_t scheme = target.find("://"); scheme != std::string_view::npos && scheme < target.find('/'))
    target = target.substr(std::min(target.find('/', scheme + 3), target.size()));
  std::size_t query = target.find('?');
  fDocument = URLDecode(target.substr(0, query));
  // The query stays encoded, so an escaped "&" or "=" cannot be mistaken for a separator.
  if (query != std::string_view::npos) fQueryParams = std::string(target.substr(query + 1));
  if (fMessage.has_content_length() || fMessage.chunked() || !fMessage.body().empty())
    fPostStream.emplace(std::move(fMessage.body()));
}

std::string_view THTTPRequestInfo::Header(std::string_view name) const {
  auto field = fMessage.find(boost::beast::string_view(name.data(), name.size()));
  if (field == fMessage.end()) return {};
  return ToStringView(field->value());
}

}  // namespace relay
