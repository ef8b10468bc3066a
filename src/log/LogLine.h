// One log line as key=value pairs that grep and awk can read. A value is quoted when it holds a
// blank, a quote, an equals sign, a byte beyond ASCII or nothing at all; quotes, backslashes,
// control characters and bytes that are not UTF-8 are escaped, so a value from a caller can never
// start a line of its own. A value longer than kShownCharacters is cut there, and its full length
// follows as key.bytes: a caller cannot bloat the log, or rotate its earlier lines away.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace relay {

inline constexpr std::size_t kShownCharacters = 256;

// A caller's value as the log and the window show it: its first kShownCharacters characters,
// an ellipsis when there were more, and U+FFFD for each byte that is not UTF-8.
std::string ShownValue(std::string_view aValue);

class LogLine {
 public:
  explicit LogLine(std::string_view anEvent) : fText(anEvent) {}
  LogLine& Add(std::string_view aKey, std::string_view aValue);
  // Milliseconds with one decimal.
  LogLine& AddMilliseconds(std::string_view aKey, double aMilliseconds);
  const std::string& Text() const noexcept { return fText; }

 private:
  std::string fText;
};

}  // namespace relay
