// Test access to the window's relay and listener, which the window keeps to itself.
#pragma once
#include "app/ProxyUnit.h"
#include "core/Relay.h"
#include "server/uROIndyHTTPServer.h"

namespace relay {

class TProxyFormMainPeer {
 public:
  static TROIndyHTTPServer& Listener(TProxyFormMain& form) { return *form.ROIndyHTTPServer; }
  static TRelay& Relay(TProxyFormMain& form) { return *form.fRelay; }
};

}  // namespace relay
