// Small text helpers with the comparison and trimming rules the relay's formats use.
#pragma once
#include <string>
#include <string_view>
#include <type_traits>

namespace relay {

// ASCII letters compared without regard to case; other bytes compared exactly.
bool SameText(std::string_view a, std::string_view b) noexcept;
bool StartsText(std::string_view prefix, std::string_view text) noexcept;
std::string LowerCase(std::string_view text);
std::string UpperCase(std::string_view text);

// Removes leading and trailing blanks and control characters (every byte at or below ' ').
std::string Trim(std::string_view text);

// Length of the valid UTF-8 sequence at text[i], or 0 when the byte there starts none (overlong
// forms, surrogates and code points beyond U+10FFFF start none).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i) noexcept;

// Escapes "&", "<", ">" and the double quote, so a text stays text in XML or HTML content and
// attribute values.
std::string EscapeMarkup(std::string_view text);

// Replaces each %s and %d of the pattern, in order, by the next argument.
namespace detail {
inline std::string ToText(std::string_view v) { return std::string(v); }
inline std::string ToText(const char* v) { return v; }
inline std::string ToText(const std::string& v) { return v; }
template <typename T, typename = std::enable_if_t<std::is_arithmetic_v<T>>>
std::string ToText(T v) { return std::to_string(v); }
std::string FormatList(std::string_view pattern, const std::string* args, std::size_t count);
}  // namespace detail

template <typename... Args>
std::string Format(std::string_view pattern, const Args&... args) {
  const std::string texts[] = {detail::ToText(args)..., std::string()};
  return detail::FormatList(pattern, texts, sizeof...(Args));
}

// The text the system gives for an errno value.
std::string SysErrorMessage(int error);

}  // namespace relay
