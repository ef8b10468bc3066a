// Test access to the window's listener, which the window keeps to itself.
#pragma once
#include "app/ProxyUnit.h"
#include "server/uROIndyHTTPServer.h"

namespace relay {

class TProxyFormMainPeer {
 public:
  static TROIndyHTTPServer& Listener(TProxyFormMain& form) { return *form.ROIndyHTTPServer; }
};

}  // namespace relay
