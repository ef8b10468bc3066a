// What the service relays with: the settings file, the pass phrase and the client certificate's
// identity, read and checked as a press of Start Server does, then handed to every new call.
#pragma once
#include <string>
#include <vector>

#include "core/Relay.h"
#include "core/StartCheck.h"
#include "contract/RelaySettings.h"
#include "service/CommandLine.h"

namespace relay {

struct TServiceConfiguration {
  TRelaySettings settings;
  TRelayIdentity identity;
  std::vector<TSourceNetwork> allowedSources;  // empty: every source may connect
};

// Reads the settings file (options.settingsFile, or ProxyServer.ini beside executablePath) and the
// pass phrase, and runs every check of Start Server; throws with the check's plain message.
TServiceConfiguration LoadServiceConfiguration(const TServiceOptions& options, const std::string& executablePath);

// The log file: options.logFile, or ProxyServer.log beside the settings file.
std::string ServiceLogFile(const TServiceOptions& options, const std::string& executablePath);

// Relayed calls that start from now on use this configuration; every server starts afresh.
void ApplyServiceConfiguration(TRelay& aRelay, const TServiceConfiguration& configuration);

// Whether calls can go upstream now: the certificate files, as they are now, give a context whose
// client certificate is the registered hospital's and valid today.
bool UpstreamTLSUsable(const TRelay& aRelay);

}  // namespace relay
