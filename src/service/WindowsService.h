// The relay as a Windows service: registered with the Service Control Manager, run by it, and
// stopped or told to reload through it.
#pragma once
#include <string>
#include <vector>

#include "core/ApplicationInfo.h"  // kWindowsServiceName
#include "service/CommandLine.h"

namespace relay {

// The service's control to re-read the settings: "sc control QovixRelay 128" does what SIGHUP
// does on Linux.
inline constexpr unsigned kReloadControl = 128;

// Runs the relay (RunService) under the Service Control Manager when it started the program, and
// in this console otherwise (Ctrl-C stops it). Returns the exit status.
int RunWindowsService(const ServiceOptions& options, const std::string& executablePath);

// Registers the service to run "executablePath --service serviceArguments..." as its own virtual
// account (kServiceAccount), started with Windows, restarted after a crash, with its event log
// source, then grants that account its files and opens the firewall (GrantWindowsAccess). Not
// started here. Returns the exit status; the reason of a failure is on standard error.
int InstallWindowsService(const std::string& executablePath, const CommandLine& commandLine);
// Stops the service when it runs, then removes it, its event log source and its firewall rule.
int UninstallWindowsService();
// The service account's access to its files, and the firewall rule for the service and the window
// beside executablePath on the listening port; the installer runs these too.
int GrantWindowsAccess(const std::string& executablePath, const ServiceOptions& options);
int RevokeWindowsAccess(const std::string& executablePath, const ServiceOptions& options);
// Sends the running service the reload control.
int ReloadWindowsService();

}  // namespace relay
