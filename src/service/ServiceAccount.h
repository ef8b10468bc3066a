// The Windows service's own account: "NT SERVICE\QovixRelay", a virtual account Windows makes for
// the service, with no password and no rights beyond what its files grant it.
#pragma once
#include <string>
#include <string_view>

namespace relay {

inline constexpr const char* kServiceAccount = "NT SERVICE\\QovixRelay";

// The security identifier Windows gives the virtual account of the service aServiceName
// ("S-1-5-80-..."): derived from the name alone, so it is known before the service is installed
// and on a machine where it never was.
std::string VirtualAccountSid(std::string_view aServiceName);

}  // namespace relay
