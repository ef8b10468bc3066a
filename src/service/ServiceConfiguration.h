// What the service relays with: the settings file, the pass phrase and the client certificate's
// identity, read and checked as a press of Start Server does, then handed to every new call.
#pragma once
#include <string>

#include "core/Relay.h"
#include "core/RelayStart.h"
#include "core/SettingsFile.h"
#include "service/CommandLine.h"

namespace relay {

// Reads the settings file (options.settingsFile, or ProxyServer.ini beside executablePath) and the
// pass phrase, and runs every check of Start Server; throws with the check's plain message.
RelayStart LoadServiceConfiguration(const ServiceOptions& options, const std::string& executablePath);

// The settings file: options.settingsFile, or ProxyServer.ini in the default folder.
SettingsFile ServiceSettingsFile(const ServiceOptions& options, const std::string& executablePath);

// The log file: options.logFile, or ProxyServer.log beside the settings file.
std::string ServiceLogFile(const ServiceOptions& options, const std::string& executablePath);

// Whether calls can go upstream now: the certificate files, as they are now, give a context whose
// client certificate is the registered hospital's and valid today.
bool UpstreamTLSUsable(const Relay& aRelay);

}  // namespace relay
