/*
 * Puts the version text reported by the OpenSSL library after its name.
 */
#include "platform/OpenSSLVersion.h"

#include <openssl/crypto.h>

namespace relay {

std::string OpenSSLVersion() { return std::string("OpenSSL ") + OpenSSL_version(OPENSSL_VERSION_STRING); }

}  // namespace relay
