// Test access to the window model's relay and listener, which the model keeps to itself.
#pragma once
#include "app/WindowModel.h"
#include "core/Relay.h"
#include "server/uROIndyHTTPServer.h"

namespace relay {

class TWindowModelPeer {
 public:
  static TROIndyHTTPServer& Listener(TWindowModel& model) { return model.fRelay->Server(); }
  static TRelay& Relay(TWindowModel& model) { return *model.fRelay; }
};

}  // namespace relay
