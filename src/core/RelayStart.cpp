/*
 * Runs the checks first and collects their results in one value, so a refused setting throws
 * before the relay is touched; only then are the results applied and the listener switched.
 */
#include "core/RelayStart.h"

namespace relay {

RelayStart CheckRelaySettings(const StoredSettings& aStored, const std::string& aPassPhrase) {
  RelayStart start;
  start.settings = {aStored.servers, aStored.clientCertFile, aStored.keyFile, aPassPhrase, aStored.rootCertFile};
  start.settings.sessionReuse = CheckSessionReuse(aStored.sessionReuse);
  start.contexts = std::make_shared<SSLContextCache>();
  start.identity = CheckRelayStart(start.settings, start.contexts.get());
  start.allowedSources = CheckAllowedSources(aStored.allowedSources);
  return start;
}

void ApplyRelayStart(Relay& aRelay, const RelayStart& aStart) {
  aRelay.Apply(aStart.settings, aStart.identity, aStart.contexts);
  aRelay.Server().Listener().SetAllowedSources(aStart.allowedSources);
}

RelayStart StartRelay(Relay& aRelay, RelayStart aStart) {
  // Settings and allowed sources must be in place before the listener opens, or the first
  // connections would meet the old ones.
  ApplyRelayStart(aRelay, aStart);
  aRelay.Server().SetActive(true);
  // Read only after activation, when the listener has its port.
  aStart.port = aRelay.Server().Port();
  return aStart;
}

RelayStart StartRelay(Relay& aRelay, const StoredSettings& aStored, const std::string& aPassPhrase) {
  return StartRelay(aRelay, CheckRelaySettings(aStored, aPassPhrase));
}

void StopRelay(Relay& aRelay) { aRelay.Server().SetActive(false); }

}  // namespace relay
