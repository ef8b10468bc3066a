// A small INI file reader and writer. Every call opens the file, does its one read or write and
// closes it again, so nothing read earlier is ever written back over a hand edit made meanwhile.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Exceptions.h"

namespace relay {

RELAY_EXCEPTION_CLASS(EIniFileError, Exception)

class IniFile {
 public:
  explicit IniFile(std::string fileName) : fFileName(std::move(fileName)) {}
  const std::string& FileName() const noexcept { return fFileName; }

  // Section and key names match without regard to letter case. A missing file, section or key
  // gives the default; reading never fails. Values are read whole, however long: a value cut short
  // could change its meaning (a network list loses its last bits).
  std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const;
  // The key's value, or nothing when the key is absent (an empty value is present).
  std::optional<std::string> ReadValue(std::string_view section, std::string_view key) const;
  // Every entry of the section as (key, value), in file order, whatever the keys are.
  std::vector<std::pair<std::string, std::string>> ReadSectionEntries(std::string_view section) const;

  // Replaces the key's value in place, or appends the key at the end of its section (creating
  // the file and the section when needed). The file is replaced through a temporary file and a
  // rename, so it is never left half written. Throws EIniFileError "Unable to write to <file>".
  void WriteString(std::string_view section, std::string_view key, std::string_view value);

 private:
  std::string fFileName;
};

}  // namespace relay
