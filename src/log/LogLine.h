// One log line as key=value pairs that grep and awk can read. A value is quoted when it holds a
// blank, a quote, an equals sign or nothing at all; quotes, backslashes and control characters are
// escaped, so a value from a caller can never start a line of its own.
#pragma once
#include <string>
#include <string_view>

namespace relay {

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
