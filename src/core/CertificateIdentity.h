// Who the client certificate was issued to: the subject common name and the hospital code that
// every relayed call must carry.
#pragma once
#include <string>
#include <string_view>

#include "client/CertificateNames.h"
#include "platform/Exceptions.h"

namespace relay {

RELAY_EXCEPTION_CLASS(ECertificateError, Exception)

// The whole file; EFOpenError "Cannot open file "<full path>". <system text>" when it cannot be read.
std::string LoadFileToMemory(const std::string& fileName);

struct DistinguishedName {
  std::string CommonName;
};

// Reads the first PEM certificate of a text. Keeps the subject of the last certificate read
// successfully, so a text without a readable certificate leaves the previous one in place.
class X509Certificate {  // TElX509Certificate
 public:
  // Largest decoded certificate accepted.
  static constexpr long kMaxCertificateSize = 32768;

  // An encrypted block is decrypted with the pass phrase; an unencrypted one ignores it.
  // Returns 0 on success and non-zero when no certificate could be read; throws ECertificateError
  // "Certificate is too long" for a decoded certificate over the limit.
  int LoadFromStreamPEM(std::string_view pem, const std::string& passPhrase);
  const DistinguishedName& SubjectName() const noexcept { return fSubjectName; }

 private:
  DistinguishedName fSubjectName;
};

}  // namespace relay
