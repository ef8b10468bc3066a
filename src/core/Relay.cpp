#include "core/Relay.h"

#include "contract/HalcyraLibrary_Invk.h"

namespace relay {

Relay::Relay(const std::string& anAddress, int aPort, UpstreamFactory anUpstream)
    : fListener(CreateRelayListener(anAddress, aPort)) {
  Apply(RelayConfig{});
  Server().ClassFactories().Add(CreateHalcyraServiceClassFactory([this] { return Config(); }, std::move(anUpstream)));
}

void Relay::Apply(RelayConfig aConfig) {
  // New settings start without sessions: none made under the old ones is offered again.
  aConfig.sessions = aConfig.settings.sessionReuse ? std::make_shared<TLSSessions>() : nullptr;
  // Nor any name kept under them: a server moved since is found at its new address.
  if (!aConfig.names) aConfig.names = NameCache::Create();
  // Nor any rest: a line may now name another server.
  if (!aConfig.rests) aConfig.rests = std::make_shared<ServerRests>();
  if (!aConfig.contexts) aConfig.contexts = std::make_shared<SSLContextCache>();
  std::lock_guard lock(fWriting);
  aConfig.timeouts = fUpstreamTimeouts;
  fConfig.store(std::make_shared<const RelayConfig>(std::move(aConfig)));
}

void Relay::Apply(RelaySettings aSettings, const RelayIdentity& anIdentity,
                   std::shared_ptr<SSLContextCache> contexts) {
  RelayConfig config{std::move(aSettings), anIdentity.hospitalCode};
  config.certificate =
      std::make_shared<ClientCertificateWatch>(ClientCertificateWatch::ShownCertificate{anIdentity.commonName, anIdentity.clientNotAfter});
  config.contexts = std::move(contexts);
  Apply(std::move(config));
}

void Relay::SetUpstreamTimeouts(const HTTPTimeouts& aTimeouts) {
  std::lock_guard lock(fWriting);
  fUpstreamTimeouts = aTimeouts;
  RelayConfig next = *fConfig.load();
  next.timeouts = aTimeouts;
  fConfig.store(std::make_shared<const RelayConfig>(std::move(next)));
}

}  // namespace relay
