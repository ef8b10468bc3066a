// What relayed calls work with: the operator's relay fields and the registered hospital code,
// fixed in one configuration that a call takes at its start and keeps to its end.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/ClientCertificateWatch.h"
#include "client/HTTPClient.h"
#include "client/UpstreamTLS.h"
#include "client/NameCache.h"
#include "client/ServerRests.h"
#include "client/TLSContextCache.h"
#include "client/TLSSessions.h"

namespace relay {

struct RelaySettings {
  std::vector<std::string> servers;  // the server list's lines, as shown
  std::string clientCertFile;
  std::string keyFile;
  std::string keyPassPhrase;
  std::string rootCertFile;
  bool sessionReuse = false;  // resume TLS sessions with each server line
};

// Never changed once made: Start and reload make a new one, so a call in flight keeps its own.
struct RelayConfig {
  RelaySettings settings;
  std::string registeredHospitalCode;  // empty: every call is refused
  // Where this configuration's calls keep TLS sessions; none without session reuse.
  std::shared_ptr<TLSSessions> sessions{};
  // The client certificate every call checks before it goes upstream; none: calls are not checked.
  std::shared_ptr<ClientCertificateWatch> certificate{};
  // Where this configuration's calls resolve and keep the servers' names.
  std::shared_ptr<NameCache> names{};
  // The rests of this configuration's servers, which order each call's attempts.
  std::shared_ptr<ServerRests> rests{};
  // Where this configuration's calls find the TLS context built for their settings.
  std::shared_ptr<SSLContextCache> contexts{};
  // The limits of each upstream exchange.
  HTTPTimeouts timeouts{};
};
using RelayConfigPtr = std::shared_ptr<const RelayConfig>;
// Hands out the configuration new calls take.
using RelayConfigSource = std::function<RelayConfigPtr()>;

// The upstream TLS settings of a relay's calls: its client certificate, key, pass phrase and roots,
// with their context kept in contexts (none: built for this handler alone).
UpstreamTLS MakeUpstreamTLS(const RelaySettings& settings, SSLContextCache* contexts);

}  // namespace relay
