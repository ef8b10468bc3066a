/*
 * Reads the common name from a certificate's subject and cuts the hospital code from its front. A
 * BMP name is converted to UTF-8 first; a name of another string type is passed on byte for byte.
 */
#include "client/CertificateNames.h"

#include "platform/StringUtils.h"

namespace relay {
namespace {

// A BMP string holds UCS-2 code units, big-endian.
std::string BmpToUtf8(const unsigned char* data, int length) {
  std::string out;
  // Two bytes make one unit, and an odd last byte is dropped. Unit 0x738B, for one, takes the
  // three-byte form and becomes E7 8E 8B.
  for (int i = 0; i + 1 < length; i += 2) {
    const unsigned unit = (data[i] << 8) | data[i + 1];
    if (unit < 0x80) {
      out += static_cast<char>(unit);
    } else if (unit < 0x800) {
      out += static_cast<char>(0xC0 | (unit >> 6));
      out += static_cast<char>(0x80 | (unit & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (unit >> 12));
      out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (unit & 0x3F));
    }
  }
  return out;
}

std::string StringValue(const ASN1_STRING* value) {
  const unsigned char* data = ASN1_STRING_get0_data(value);
  const int length = ASN1_STRING_length(value);
  if (ASN1_STRING_type(value) == V_ASN1_BMPSTRING) return BmpToUtf8(data, length);
  // UTF-8 is already our text; other string forms are taken as 8-bit text.
  return std::string(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
}

}  // namespace

std::string SubjectCommonName(const X509* aCertificate) {
  const X509_NAME* subject = X509_get_subject_name(aCertificate);
  std::string commonName;
  // Each search resumes after entry i, so -1 starts at the first; a negative result ends the loop,
  // leaving the name empty if none matched.
  for (int i = -1; (i = X509_NAME_get_index_by_NID(subject, NID_commonName, i)) >= 0;) {
    commonName = StringValue(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, i)));
  }
  return commonName;
}

std::string HospitalCodeFromCommonName(std::string_view commonName) {
  const auto blank = commonName.find(' ');
  // A name that begins with a blank gives an empty code too: only that blank is cut out, then
  // trimmed away.
  if (blank == std::string_view::npos) return {};
  return Trim(commonName.substr(0, blank + 1));
}

}  // namespace relay
