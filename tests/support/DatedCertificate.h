// Certificates valid for a chosen time around now, for tests of certificate dates: the openssl
// command cannot make one that has already expired.
#pragma once
#include <chrono>
#include <string>

namespace relay::test {

// Writes to aFile a certificate for aCommonName, issued by the tests' root for the key in
// client.key, valid from now + aFrom to now + aTo (negative: in the past); returns its end as
// seconds since 1970.
long long WriteDatedCertificate(const std::string& aFile, const std::string& aCommonName, std::chrono::seconds aFrom,
                                std::chrono::seconds aTo);

}  // namespace relay::test
