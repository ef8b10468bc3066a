// 128-bit identifiers, written in the 38-character form {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace relay {

struct Guid {
  std::array<std::uint8_t, 16> bytes{};
  bool IsEmpty() const noexcept;
  friend bool operator==(const Guid&, const Guid&) = default;
};

// A random (version 4) GUID.
Guid NewGuid();
// Upper-case hexadecimal digits in braces.
std::string GUIDToString(const Guid& guid);
// Parses the 38-character form (hex digits in either case); anything else raises EConvertError.
Guid StringToGUID(std::string_view text);

}  // namespace relay
