#include "log/LogLine.h"

#include <cstdio>

namespace relay {
namespace {

bool NeedsQuotes(std::string_view aValue) {
  if (aValue.empty()) return true;
  for (unsigned char c : aValue)
    if (c <= ' ' || c == '"' || c == '=' || c == '\\' || c == 0x7f) return true;
  return false;
}

void AppendEscaped(std::string& aText, std::string_view aValue) {
  for (unsigned char c : aValue) {
    switch (c) {
      case '"': aText += "\\\""; break;
      case '\\': aText += "\\\\"; break;
      case '\n': aText += "\\n"; break;
      case '\r': aText += "\\r"; break;
      case '\t': aText += "\\t"; break;
      default:
        if (c < ' ' || c == 0x7f) {
          char escaped[5];
          std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
          aText += escaped;
        } else {
          aText += static_cast<char>(c);
        }
    }
  }
}

}  // namespace

LogLine& LogLine::Add(std::string_view aKey, std::string_view aValue) {
  fText.append(" ").append(aKey).append("=");
  if (!NeedsQuotes(aValue)) {
    fText.append(aValue);
    return *this;
  }
  fText += '"';
  AppendEscaped(fText, aValue);
  fText += '"';
  return *this;
}

LogLine& LogLine::AddMilliseconds(std::string_view aKey, double aMilliseconds) {
  char number[32];
  std::snprintf(number, sizeof number, "%.1f", aMilliseconds);
  return Add(aKey, number);
}

}  // namespace relay
