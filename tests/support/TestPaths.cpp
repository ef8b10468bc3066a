/*
 * Joins each given name to a folder fixed at build time by a macro, without checking that the file
 * exists.
 */
#include "support/TestPaths.h"

namespace relay::test {
std::string CertPath(const std::string& file) { return std::string(RELAY_TEST_CERTS) + "/" + file; }
std::string SourcePath(const std::string& relative) { return std::string(RELAY_SOURCE_DIR) + "/" + relative; }
std::string BinaryPath(const std::string& relative) { return std::string(RELAY_BINARY_DIR) + "/" + relative; }
}  // namespace relay::test
