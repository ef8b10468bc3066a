// The OpenSSL the program runs with, as "OpenSSL 3.0.22": on Windows it is built into the program,
// so only the program can tell which one it carries.
#pragma once
#include <string>

namespace relay {

std::string OpenSSLVersion();

}  // namespace relay
