// One way to start, reload and stop a relay from the stored settings and a pass phrase, for every
// host: the window and the service only show what it returns, and none of them switches the
// listener or applies a configuration by itself.
#pragma once
#include <string>
#include <vector>

#include "core/Relay.h"
#include "core/SettingsFile.h"
#include "core/StartCheck.h"

namespace relay {

// What a start or reload put in place.
struct TRelayStart {
  TRelayIdentity identity;  // whom calls are registered to; sendsUnencrypted: a server line is plain http
  TRelaySettings settings;  // what calls relay with, pass phrase included
  std::vector<TSourceNetwork> allowedSources;  // empty: every source may connect
  int port = 0;  // where the relay listens
};

// Runs every check of Start Server on aStored with aPassPhrase and raises ERelaySettingsError with
// the first check's message; aRelay is left as it was. When all pass, every server starts afresh,
// calls that start from now on relay with the new settings for the identity found, the allowed
// sources are set, and the listener is on (a listener that cannot bind raises its own error).
TRelayStart StartRelay(TRelay& aRelay, const TStoredSettings& aStored, const std::string& aPassPhrase);
// The same checks and configuration for a relay that keeps listening: a refused reload leaves the
// configuration in use untouched, and the listener is never switched off.
TRelayStart ReloadRelay(TRelay& aRelay, const TStoredSettings& aStored, const std::string& aPassPhrase);
// Switches the listener off; calls in flight get the listener's grace.
void StopRelay(TRelay& aRelay);

}  // namespace relay
