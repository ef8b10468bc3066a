// The relay as a Windows service: registered with the Service Control Manager, run by it, and
// stopped or told to reload through it.
#pragma once
#include <string>
#include <vector>

#include "service/CommandLine.h"

namespace relay {

// The service's name for sc.exe and its control to re-read the settings:
// "sc control QovixRelay 128" does what SIGHUP does on Linux.
inline constexpr const char* kWindowsServiceName = "QovixRelay";
inline constexpr unsigned kReloadControl = 128;

// Runs the relay (RunService) under the Service Control Manager when it started the program, and
// in this console otherwise (Ctrl-C stops it). Returns the exit status.
int RunWindowsService(const TServiceOptions& options, const std::string& executablePath);

// Registers the service to run "executablePath --service serviceArguments..." as LocalSystem,
// started with Windows, restarted after a crash, with its event log source. Not started here.
// Returns the exit status; the reason of a failure is on standard error.
int InstallWindowsService(const std::string& executablePath, const std::vector<std::string>& serviceArguments);
// Stops the service when it runs, then removes it and its event log source.
int UninstallWindowsService();
// Sends the running service the reload control.
int ReloadWindowsService();

// The service's folder under ProgramData (C:\ProgramData\Qovix Relay\), with its trailing
// separator: the settings, the certificates and the log are there by default.
std::string ServiceDataFolder();

}  // namespace relay
