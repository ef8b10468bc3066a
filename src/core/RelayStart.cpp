#include "core/RelayStart.h"

#include "client/ServerRests.h"

namespace relay {

TRelayStart CheckRelaySettings(const TStoredSettings& aStored, const std::string& aPassPhrase) {
  TRelayStart start;
  start.settings = {aStored.servers, aStored.clientCertFile, aStored.keyFile, aPassPhrase, aStored.rootCertFile};
  start.settings.sessionReuse = CheckSessionReuse(aStored.sessionReuse);
  start.identity = CheckRelayStart(start.settings);
  start.allowedSources = CheckAllowedSources(aStored.allowedSources);
  return start;
}

void ApplyRelayStart(TRelay& aRelay, const TRelayStart& aStart) {
  ServerRests().Reset();
  aRelay.Apply(aStart.settings, aStart.identity);
  aRelay.Server().IndyServer().SetAllowedSources(aStart.allowedSources);
}

TRelayStart StartRelay(TRelay& aRelay, TRelayStart aStart) {
  ApplyRelayStart(aRelay, aStart);
  aRelay.Server().SetActive(true);
  aStart.port = aRelay.Server().Port();
  return aStart;
}

TRelayStart StartRelay(TRelay& aRelay, const TStoredSettings& aStored, const std::string& aPassPhrase) {
  return StartRelay(aRelay, CheckRelaySettings(aStored, aPassPhrase));
}

void StopRelay(TRelay& aRelay) { aRelay.Server().SetActive(false); }

}  // namespace relay
