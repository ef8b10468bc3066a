// A certificate's dates as time points, for the checks and the gauges that watch them.
#pragma once
#include <openssl/x509.h>

#include <chrono>
#include <string>

namespace relay {

std::chrono::system_clock::time_point CertificateTime(const ASN1_TIME* aTime);

inline std::chrono::system_clock::time_point NotBefore(const X509* aCertificate) {
  return CertificateTime(X509_get0_notBefore(aCertificate));
}
inline std::chrono::system_clock::time_point NotAfter(const X509* aCertificate) {
  return CertificateTime(X509_get0_notAfter(aCertificate));
}

// The date (UTC) as 2026-12-31.
std::string DateText(std::chrono::system_clock::time_point aTime);

}  // namespace relay
