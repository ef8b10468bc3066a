// Where the test programs find the generated certificates and the source tree.
#pragma once
#include <string>

namespace relay::test {
// A file of the test certificate folder, e.g. CertPath("client.pem").
std::string CertPath(const std::string& file);
std::string SourcePath(const std::string& relative);
std::string BinaryPath(const std::string& relative);
}  // namespace relay::test
