/*
 * Makes, prints and parses 16-byte identifiers. Printing and parsing share one table of digit
 * positions, so text made from a Guid parses back to the same bytes; they are taken in stored
 * order, with no byte swapping.
 */
#include "platform/Guid.h"

#include <openssl/rand.h>

#include "platform/Exceptions.h"

namespace relay {
namespace {
constexpr std::string_view kHex = "0123456789ABCDEF";
// Offsets of the digit pairs in the 38-character form, one per byte.
constexpr int kPairOffsets[16] = {1, 3, 5, 7, 10, 12, 15, 17, 20, 22, 25, 27, 29, 31, 33, 35};

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
}  // namespace

bool Guid::IsEmpty() const noexcept {
  for (auto b : bytes)
    if (b != 0) return false;
  return true;
}

Guid NewGuid() {
  Guid g;
  if (RAND_bytes(g.bytes.data(), int(g.bytes.size())) != 1) throw Exception("Cannot generate a GUID");
  // Sets the version and variant bits, leaving the rest random: a byte 6 of 0xAB becomes 0x4B, a
  // byte 8 of 0xFF becomes 0xBF.
  g.bytes[6] = std::uint8_t((g.bytes[6] & 0x0F) | 0x40);
  g.bytes[8] = std::uint8_t((g.bytes[8] & 0x3F) | 0x80);
  return g;
}

std::string GUIDToString(const Guid& guid) {
  std::string out = "{00000000-0000-0000-0000-000000000000}";
  for (int i = 0; i < 16; ++i) {
    out[kPairOffsets[i]] = kHex[guid.bytes[i] >> 4];
    out[kPairOffsets[i] + 1] = kHex[guid.bytes[i] & 0x0F];
  }
  return out;
}

Guid StringToGUID(std::string_view text) {
  auto invalid = [&] { return EConvertError("'" + std::string(text) + "' is not a valid GUID value"); };
  // The length is tested first, so front() and the fixed positions are not read from a shorter
  // text.
  if (text.size() != 38 || text.front() != '{' || text.back() != '}' || text[9] != '-' || text[14] != '-' ||
      text[19] != '-' || text[24] != '-')
    throw invalid();
  Guid g;
  for (int i = 0; i < 16; ++i) {
    int high = HexValue(text[kPairOffsets[i]]), low = HexValue(text[kPairOffsets[i] + 1]);
    // HexValue's -1 must be caught before the shift and the narrowing below would turn it into a
    // byte.
    if (high < 0 || low < 0) throw invalid();
    g.bytes[i] = std::uint8_t(high << 4 | low);
  }
  return g;
}

}  // namespace relay
