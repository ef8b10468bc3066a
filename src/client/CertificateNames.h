// Who a certificate was issued to: its subject's common name and the hospital code in it.
#pragma once
#include <openssl/x509.h>

#include <string>
#include <string_view>

namespace relay {

// The subject's common name as UTF-8; the last one counts when the subject holds several.
std::string SubjectCommonName(const X509* aCertificate);

// The text of the common name up to and including its first blank, trimmed of blanks and control
// characters; empty when the name has no blank.
std::string HospitalCodeFromCommonName(std::string_view commonName);

}  // namespace relay
