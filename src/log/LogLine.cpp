/*
 * Builds log lines whose values are cut and escaped. Add first walks the value to find where the
 * cut falls, then either appends it bare or walks the kept part again to escape it. ShownValue
 * uses the same walk but replaces invalid bytes instead of escaping them.
 */
#include "log/LogLine.h"

#include <cstdio>

#include "platform/StringUtils.h"

namespace relay {
namespace {

// An empty value needs quotes too, so that the key is visibly followed by a value.
bool NeedsQuotes(std::string_view aValue) {
  if (aValue.empty()) return true;
  for (unsigned char c : aValue)
    if (c <= ' ' || c == '"' || c == '=' || c == '\\' || c >= 0x7f) return true;
  return false;
}

// Calls aCharacter(text, valid) for each of the first aMaxCharacters characters of aValue (a byte
// that starts no valid sequence counts as one character) and returns the bytes they span.
template <typename Visit>
std::size_t VisitCharacters(std::string_view aValue, std::size_t aMaxCharacters, Visit aCharacter) {
  std::size_t at = 0;
  // Counts characters, not bytes, so a cut never splits a valid UTF-8 sequence.
  for (std::size_t count = 0; at < aValue.size() && count < aMaxCharacters; ++count) {
    const std::size_t length = Utf8SequenceLength(aValue, at);
    aCharacter(aValue.substr(at, length == 0 ? 1 : length), length != 0);
    at += length == 0 ? 1 : length;
  }
  return at;
}

void AppendEscaped(std::string& aText, std::string_view aCharacter, bool aValid) {
  const unsigned char c = static_cast<unsigned char>(aCharacter.front());
  // An invalid byte is escaped alone: a stray 0xff becomes \xff.
  if (!aValid || c < ' ' || c == 0x7f) {
    switch (c) {
      case '\n': aText += "\\n"; return;
      case '\r': aText += "\\r"; return;
      case '\t': aText += "\\t"; return;
    }
    // Room for the backslash, the x, two hex digits and the terminating null.
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
    aText += escaped;
  } else if (c == '"' || c == '\\') {
    aText.append(1, '\\').append(1, static_cast<char>(c));
  } else {
    aText += aCharacter;
  }
}

constexpr std::string_view kEllipsis = "\u2026";

}  // namespace

std::string ShownValue(std::string_view aValue) {
  std::string shown;
  const std::size_t span = VisitCharacters(aValue, kShownCharacters, [&](std::string_view character, bool valid) {
    shown += valid ? character : std::string_view("\uFFFD");
  });
  if (span < aValue.size()) shown += kEllipsis;
  return shown;
}

LogLine& LogLine::Add(std::string_view aKey, std::string_view aValue) {
  fText.append(" ").append(aKey).append("=");
  const std::size_t cutAt = VisitCharacters(aValue, kShownCharacters, [](std::string_view, bool) {});
  const bool cut = cutAt < aValue.size();
  // A cut value is quoted even when plain, since the ellipsis lies beyond ASCII.
  if (!cut && !NeedsQuotes(aValue)) {
    fText.append(aValue);
    return *this;
  }
  fText += '"';
  VisitCharacters(aValue.substr(0, cutAt), kShownCharacters,
                  [&](std::string_view character, bool valid) { AppendEscaped(fText, character, valid); });
  if (cut) fText += kEllipsis;
  fText += '"';
  // The size is that of the whole value in bytes: 300 ASCII letters show 256 and an ellipsis, then
  // .bytes=300.
  if (cut) fText.append(" ").append(aKey).append(".bytes=").append(std::to_string(aValue.size()));
  return *this;
}

LogLine& LogLine::AddMilliseconds(std::string_view aKey, double aMilliseconds) {
  char number[32];
  std::snprintf(number, sizeof number, "%.1f", aMilliseconds);
  return Add(aKey, number);
}

}  // namespace relay
