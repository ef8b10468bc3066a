/*
 * Text helpers that work byte by byte on ASCII rules and ignore the locale, so UTF-8 bytes above
 * 0x7F pass through case changes and trimming untouched. The rest checks UTF-8 sequences, escapes
 * markup, fills in patterns and fetches system error texts.
 */
#include "platform/StringUtils.h"

#include <algorithm>
#include <cstring>

namespace relay {
namespace {
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
}  // namespace

bool SameText(std::string_view a, std::string_view b) noexcept {
  // The sizes must be equal before std::equal runs, since it is given no end for b.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

bool StartsText(std::string_view prefix, std::string_view text) noexcept {
  return text.size() >= prefix.size() && SameText(prefix, text.substr(0, prefix.size()));
}

std::string LowerCase(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), AsciiLower);
  return out;
}

std::string UpperCase(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), AsciiUpper);
  return out;
}

std::string Trim(std::string_view text) {
  // Where char is signed, bytes from 0x80 up would be negative and count as blanks without the
  // cast.
  auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  size_t first = 0, last = text.size();
  while (first < last && isBlank(text[first])) ++first;
  while (last > first && isBlank(text[last - 1])) --last;
  return std::string(text.substr(first, last - first));
}

// The caller must keep i below text.size(); the bytes after it are checked here, so a sequence cut
// off by the end of the text gives 0.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i) noexcept {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  auto continuation = [&](std::size_t k) { return k < text.size() && (byte(k) & 0xC0) == 0x80; };
  unsigned char c = byte(i);
  if (c < 0x80) return 1;
  // 0xC0 and 0xC1 are left out because they could start only overlong forms. "ü" (C3 BC) gives 2.
  if (c >= 0xC2 && c <= 0xDF) return continuation(i + 1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!continuation(i + 1) || !continuation(i + 2)) return 0;
    unsigned char c1 = byte(i + 1);
    if (c == 0xE0 && c1 < 0xA0) return 0;   // overlong
    // ED A0 80 would decode to U+D800, the first surrogate.
    if (c == 0xED && c1 >= 0xA0) return 0;  // surrogate
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!continuation(i + 1) || !continuation(i + 2) || !continuation(i + 3)) return 0;
    unsigned char c1 = byte(i + 1);
    if (c == 0xF0 && c1 < 0x90) return 0;  // overlong
    // F4 90 80 80 would decode to U+110000, one past the last code point.
    if (c == 0xF4 && c1 >= 0x90) return 0;  // above U+10FFFF
    return 4;
  }
  return 0;
}

std::string EscapeMarkup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // One pass over the input, so the "&" of an entity just written is not escaped again.
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

namespace detail {
std::string FormatList(std::string_view pattern, const std::string* args, std::size_t count) {
  std::string out;
  out.reserve(pattern.size() + 32);
  std::size_t next = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // Inserted arguments are not scanned for placeholders. Once the arguments run out, further
    // placeholders stay as written, and surplus arguments are dropped. There is no escape: "%%s"
    // gives a percent sign followed by the argument.
    if (pattern[i] == '%' && i + 1 < pattern.size() && (pattern[i + 1] == 's' || pattern[i + 1] == 'd') &&
        next < count) {
      out += args[next++];
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}
}  // namespace detail

std::string SysErrorMessage(int error) {
  char buffer[256];
#ifdef _WIN32
  return strerror_s(buffer, sizeof buffer, error) == 0 ? buffer : "Unknown error " + std::to_string(error);
#else
  return strerror_r(error, buffer, sizeof buffer);
#endif
}

}  // namespace relay
