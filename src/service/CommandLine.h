// The program's command line. Without --service it opens the window and hands the arguments to
// the window library; --service runs the relay unattended and takes the options below.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/Exceptions.h"

namespace relay {

RELAY_EXCEPTION_CLASS(EUsageError, Exception)

struct ListenAddress {
  std::string address;  // IPv4, dotted
  int port = 0;
};

struct ServiceOptions {
  std::string settingsFile;  // empty: ProxyServer.ini beside the executable
  std::string passPhraseFile;  // empty: the systemd credential, when there is one
  std::string logFile;  // empty: ProxyServer.log beside the settings file
  ListenAddress listen{"0.0.0.0", 8098};
  std::optional<ListenAddress> status;  // off unless asked for
  int stopGraceSeconds = 30;  // how long SIGTERM lets calls in flight finish
};

struct CommandLine {
  // Installing and removing the Windows service, and its account's access, are Windows' own.
  enum class Mode {
    kWindow, kService, kHelp, kVersion, kInstallService, kUninstallService, kReloadService, kGrantAccess,
    kRevokeAccess
  };
  Mode mode = Mode::kWindow;
  ServiceOptions service;
  std::vector<std::string> serviceArguments;  // the service options as given, for an installed service
};

// Throws EUsageError for an unknown option, a missing value or a malformed address.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);
// "ADDRESS:PORT", the port 0 to 65535 (0: any free port).
ListenAddress ParseListenAddress(const std::string& text);

std::string UsageText(const std::string& programName);
// The program's name and version, as --version prints it.
std::string VersionText();

}  // namespace relay
