#include "soap/XmlInputCheck.h"

#include <cstdint>
#include <cstring>

#include "platform/StringUtils.h"

namespace relay {
namespace {

// The characters a document may hold, as text or as a character reference.
constexpr bool IsXmlCharacter(std::uint32_t c) noexcept {
  return c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

enum class Reference { Valid, UndefinedEntity, ForbiddenCharacter };

// What follows a "&": one of the five predefined entities or a character reference to a character
// a document may hold. The parser would turn "&#0;" into an end of text and "&#xD800;" into bytes
// that are not UTF-8, so such references are refused like the raw characters.
Reference ReadReference(std::string_view text) noexcept {
  for (std::string_view known : {"lt;", "gt;", "amp;", "apos;", "quot;"})
    if (text.starts_with(known)) return Reference::Valid;
  if (!text.starts_with("#")) return Reference::UndefinedEntity;
  bool hex = text.size() > 1 && text[1] == 'x';
  std::size_t i = hex ? 2 : 1, digits = 0;
  std::uint32_t value = 0;
  for (; i < text.size(); ++i, ++digits) {
    char c = text[i];
    unsigned digit = c >= '0' && c <= '9'           ? c - '0'
                     : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                     : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                   : 16;
    if (digit >= (hex ? 16u : 10u)) break;
    value = std::min<std::uint32_t>(value * (hex ? 16 : 10) + digit, 0x110000);  // saturates above the range
  }
  if (digits == 0 || i >= text.size() || text[i] != ';') return Reference::UndefinedEntity;
  return IsXmlCharacter(value) ? Reference::Valid : Reference::ForbiddenCharacter;
}

// Length of the character at text[i] if a document may hold it (valid UTF-8, no control
// character but tab, line feed and carriage return); 0 with the reason otherwise.
std::size_t CheckCharacter(std::string_view text, std::size_t i, const char*& reason) noexcept {
  unsigned char c = static_cast<unsigned char>(text[i]);
  if (c >= 0x20 && c < 0x80) return 1;
  if (c < 0x20) {
    if (c == '\t' || c == '\n' || c == '\r') return 1;
    reason = "Invalid character";
    return 0;
  }
  std::size_t length = Utf8SequenceLength(text, i);
  if (length == 0) reason = "Invalid UTF-8 byte sequence";
  return length;
}

// True when one of the eight bytes of word is a control character, outside ASCII or "&":
// the bytes that need a closer look. A typical envelope has none in most words.
bool NeedsCloserLook(std::uint64_t word) noexcept {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHighs = 0x8080808080808080ULL;
  std::uint64_t amp = word ^ (kOnes * '&');
  return ((word | ((word - kOnes * 0x20) & ~word) | ((amp - kOnes) & ~amp)) & kHighs) != 0;
}

}  // namespace

bool IsValidUtf8(std::string_view text) noexcept {
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = Utf8SequenceLength(text, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

bool IsPlainlyValid(std::string_view text) noexcept {
  const std::size_t size = text.size();
  std::size_t i = 0;
  while (i < size) {
    if (i + 8 <= size) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + i, 8);
      if (!NeedsCloserLook(word)) {
        i += 8;
        continue;
      }
    }
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '&') {
      if (ReadReference(text.substr(i + 1)) != Reference::Valid) return false;
      ++i;
    } else if (c >= 0x80) {
      std::size_t length = Utf8SequenceLength(text, i);
      if (length == 0) return false;
      i += length;
    } else if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
      return false;
    } else {
      ++i;
    }
  }
  return true;
}

std::size_t FindInvalidContent(std::string_view text, const char*& reason) noexcept {
  for (std::size_t i = 0; i < text.size();) {
    std::string_view rest = text.substr(i);
    if (rest.starts_with("<!DOCTYPE")) {
      reason = "Document type declarations are not allowed";
      return i;
    }
    // Comments, CDATA sections and processing instructions may hold a bare "&".
    std::string_view close = rest.starts_with("<!--")        ? "-->"
                             : rest.starts_with("<![CDATA[") ? "]]>"
                             : rest.starts_with("<?")        ? "?>"
                                                             : "";
    std::size_t stop = i + 1;
    if (!close.empty()) {
      std::size_t end = text.find(close, i + 2);
      stop = end == std::string_view::npos ? text.size() : end;
    } else if (text[i] == '&') {
      switch (ReadReference(rest.substr(1))) {
        case Reference::Valid: break;
        case Reference::UndefinedEntity: reason = "Reference to an undefined entity"; return i;
        case Reference::ForbiddenCharacter: reason = "Reference to a character a document may not hold"; return i;
      }
    }
    while (i < stop) {
      std::size_t length = CheckCharacter(text, i, reason);
      if (length == 0) return i;
      i += length;
    }
  }
  return std::string_view::npos;
}

}  // namespace relay
