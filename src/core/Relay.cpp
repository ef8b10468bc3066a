#include "core/Relay.h"

#include "contract/HalcyraLibrary_Invk.h"

namespace relay {

TRelay::TRelay(const std::string& anAddress, int aPort, TUpstreamFactory anUpstream)
    : fConfig(std::make_shared<const TRelayConfig>()), fListener(CreateRelayListener(anAddress, aPort)) {
  Server().ClassFactories().Add(CreateHalcyraServiceClassFactory([this] { return Config(); }, std::move(anUpstream)));
}

void TRelay::Apply(TRelayConfig aConfig) {
  // New settings start without sessions: none made under the old ones is offered again.
  aConfig.sessions = aConfig.settings.sessionReuse ? std::make_shared<TTLSSessions>() : nullptr;
  // Nor any name kept under them: a server moved since is found at its new address.
  if (!aConfig.names) aConfig.names = TNameCache::Create();
  std::lock_guard lock(fWriting);
  fConfig.store(std::make_shared<const TRelayConfig>(std::move(aConfig)));
}

void TRelay::Apply(TRelaySettings aSettings, const TRelayIdentity& anIdentity) {
  auto certificate =
      std::make_shared<TClientCertificateWatch>(TClientCertificateWatch::TShown{anIdentity.commonName, anIdentity.clientNotAfter});
  Apply({std::move(aSettings), anIdentity.hospitalCode, nullptr, std::move(certificate)});
}

}  // namespace relay
