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

// What a start or reload puts in place.
struct RelayStart {
  RelayIdentity identity;  // whom calls are registered to; sendsUnencrypted: a server line is plain http
  RelaySettings settings;  // what calls relay with, pass phrase included
  std::vector<SourceNetwork> allowedSources;  // empty: every source may connect
  // The TLS context the checks built, kept for the calls of the configuration put in place.
  std::shared_ptr<SSLContextCache> contexts;
  int port = 0;  // where the relay listens, once started
};

// Runs every check of Start Server on aStored with aPassPhrase and raises ERelaySettingsError with
// the first check's message. Touches no relay, so a reload may read its files on a thread of its own.
RelayStart CheckRelaySettings(const StoredSettings& aStored, const std::string& aPassPhrase);
// Puts checked settings in use, listening or not: every server starts afresh, calls that start from
// now on relay with the new settings for the identity found, and the allowed sources are set.
void ApplyRelayStart(Relay& aRelay, const RelayStart& aStart);
// Applies checked settings and switches the listener on (a listener that cannot bind raises its
// own error).
RelayStart StartRelay(Relay& aRelay, RelayStart aStart);
// Start Server: checks, then starts; a refused start leaves aRelay as it was.
RelayStart StartRelay(Relay& aRelay, const StoredSettings& aStored, const std::string& aPassPhrase);
// Switches the listener off; calls in flight get the listener's grace.
void StopRelay(Relay& aRelay);

}  // namespace relay
