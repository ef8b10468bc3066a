// One relay: the listener with the relay service behind it, and the configuration new calls take.
// Start and reload put a whole new configuration in place at once; a call keeps the one it
// started with to its end.
#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "contract/HalcyraService_Impl.h"
#include "contract/RelaySettings.h"
#include "core/StartCheck.h"
#include "server/RelayListener.h"

namespace relay {

class Relay {
 public:
  // anAddress and aPort as for CreateRelayListener. anUpstream: where service objects send their
  // calls (empty: the configured servers). Until a configuration is applied every call is refused.
  Relay(const std::string& anAddress, int aPort, UpstreamFactory anUpstream = {});
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;

  HTTPEndpoint& Server() { return *fListener.server; }
  const HTTPEndpoint& Server() const { return *fListener.server; }
  RelayConfigPtr Config() const { return fConfig.load(); }

  // Calls that start from now on relay with aConfig, with a fresh store of TLS sessions when its
  // settings ask for session reuse, the relay's upstream time limits, and an empty cache of server
  // names, a record of rests where every server is up and an empty TLS context cache unless
  // aConfig brings its own.
  void Apply(RelayConfig aConfig);
  // Calls that start from now on relay with these settings for the identity the start checks
  // found, each checking that the certificate it presents is still that hospital's; contexts:
  // where the checks kept the TLS context they built.
  void Apply(RelaySettings aSettings, const RelayIdentity& anIdentity, std::shared_ptr<SSLContextCache> contexts);
  // The limits every upstream exchange of the relay's calls keeps to, from the next call on; the
  // build settings until set.
  void SetUpstreamTimeouts(const HTTPTimeouts& aTimeouts);
  // Applies the configuration in use changed by anEdit, for a change of a field or two.
  template <typename Edit>
  void Update(Edit&& anEdit) {
    std::lock_guard lock(fWriting);
    RelayConfig next = *fConfig.load();
    anEdit(next);
    fConfig.store(std::make_shared<const RelayConfig>(std::move(next)));
  }

 private:
  std::mutex fWriting;  // one change at a time, so none is lost
  HTTPTimeouts fUpstreamTimeouts;  // written under fWriting
  std::atomic<RelayConfigPtr> fConfig;
  // Last, so it stops first: its threads take configurations from this object.
  RelayListener fListener;
};

}  // namespace relay
