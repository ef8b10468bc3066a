#include "core/RelayStart.h"

#include "client/ServerRests.h"

namespace relay {
namespace {

// Nothing is registered, and nothing changes, unless every check passes.
TRelayStart CheckStart(const TStoredSettings& aStored, const std::string& aPassPhrase) {
  TRelayStart start;
  start.settings = {aStored.servers, aStored.clientCertFile, aStored.keyFile, aPassPhrase, aStored.rootCertFile};
  start.settings.sessionReuse = CheckSessionReuse(aStored.sessionReuse);
  start.identity = CheckRelayStart(start.settings);
  start.allowedSources = CheckAllowedSources(aStored.allowedSources);
  return start;
}

}  // namespace

TRelayStart ReloadRelay(TRelay& aRelay, const TStoredSettings& aStored, const std::string& aPassPhrase) {
  TRelayStart start = CheckStart(aStored, aPassPhrase);
  ServerRests().Reset();
  LogCertificateExpiry(start.identity);
  LogEndedRoots(start.identity);
  aRelay.Apply(start.settings, start.identity);
  aRelay.Server().IndyServer().SetAllowedSources(start.allowedSources);
  start.port = aRelay.Server().Port();
  return start;
}

TRelayStart StartRelay(TRelay& aRelay, const TStoredSettings& aStored, const std::string& aPassPhrase) {
  TRelayStart start = ReloadRelay(aRelay, aStored, aPassPhrase);
  aRelay.Server().SetActive(true);
  start.port = aRelay.Server().Port();
  return start;
}

void StopRelay(TRelay& aRelay) { aRelay.Server().SetActive(false); }

}  // namespace relay
