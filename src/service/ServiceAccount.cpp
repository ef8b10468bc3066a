#include "service/ServiceAccount.h"

#include <openssl/sha.h>

#include <cctype>
#include <cstdint>

namespace relay {

// Windows hashes the service's name in capitals, as UTF-16LE, with SHA-1, and reads the hash as five
// little-endian 32-bit parts after S-1-5-80. Service names are ASCII.
std::string VirtualAccountSid(std::string_view aServiceName) {
  std::string utf16;
  for (char c : aServiceName) {
    utf16 += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    utf16 += '\0';
  }
  unsigned char hash[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(utf16.data()), utf16.size(), hash);
  std::string sid = "S-1-5-80";
  for (int part = 0; part < 5; ++part) {
    std::uint32_t value = 0;
    for (int byte = 3; byte >= 0; --byte) value = (value << 8) | hash[part * 4 + byte];
    sid += '-';
    sid += std::to_string(value);
  }
  return sid;
}

}  // namespace relay
