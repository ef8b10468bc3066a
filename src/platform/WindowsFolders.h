// The relay's folders on Windows, where programs live in Program Files and users cannot write there.
#pragma once
#ifdef _WIN32
#include <string>

namespace relay {

// C:\ProgramData\Qovix Relay\: the machine's settings, certificates and the service's log.
std::string MachineDataFolder();
// %LOCALAPPDATA%\Qovix Relay\: what belongs to the user running the window (made when missing).
std::string UserDataFolder();
// Whether aProgram lies under Program Files, where the installer puts it.
bool IsInstalledProgram(const std::string& aProgram);

}  // namespace relay
#endif
