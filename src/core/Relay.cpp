#include "core/Relay.h"

#include "contract/HalcyraLibrary_Invk.h"

namespace relay {

Relay::Relay(const std::string& anAddress, int aPort, UpstreamFactory anUpstream)
    : fConfig(std::make_shared<const RelayConfig>()), fListener(CreateRelayListener(anAddress, aPort)) {
  Server().ClassFactories().Add(CreateHalcyraServiceClassFactory([this] { return Config(); }, std::move(anUpstream)));
}

void Relay::Apply(RelayConfig aConfig) {
  // New settings start without sessions: none made under the old ones is offered again.
  aConfig.sessions = aConfig.settings.sessionReuse ? std::make_shared<TLSSessions>() : nullptr;
  // Nor any name kept under them: a server moved since is found at its new address.
  if (!aConfig.names) aConfig.names = NameCache::Create();
  std::lock_guard lock(fWriting);
  fConfig.store(std::make_shared<const RelayConfig>(std::move(aConfig)));
}

void Relay::Apply(RelaySettings aSettings, const RelayIdentity& anIdentity) {
  auto certificate =
      std::make_shared<ClientCertificateWatch>(ClientCertificateWatch::ShownCertificate{anIdentity.commonName, anIdentity.clientNotAfter});
  Apply({std::move(aSettings), anIdentity.hospitalCode, nullptr, std::move(certificate)});
}

}  // namespace relay
