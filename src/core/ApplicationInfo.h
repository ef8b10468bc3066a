// Facts about the running program that the window and its error box need.
#pragma once
#include <string>
#include <string_view>

#include "platform/Files.h"  // ExecutablePath

namespace relay {

// The relay's Windows service, as sc.exe and the Services console name it.
inline constexpr const char* kWindowsServiceName = "QovixRelay";

// The executable's folder with its trailing separator.
std::string ExecutableFolder(std::string_view executablePath);
// The file name without its extension, every letter after the first in lower case.
std::string ApplicationTitle(std::string_view executablePath);
// The message with a full stop added unless it already ends in "." or a character below it.
std::string ErrorBoxText(std::string_view message);

}  // namespace relay
