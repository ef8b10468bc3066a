// Test access to the window's relay and listener, which the window keeps to itself.
#pragma once
#include "app/ProxyUnit.h"
#include "app_model/WindowModelPeer.h"

namespace relay {

class TProxyFormMainPeer {
 public:
  static TROIndyHTTPServer& Listener(TProxyFormMain& form) { return TWindowModelPeer::Listener(*form.fModel); }
  static TRelay& Relay(TProxyFormMain& form) { return TWindowModelPeer::Relay(*form.fModel); }
};

}  // namespace relay
