// Test access to the window model's relay and listener, which the model keeps to itself.
#pragma once
#include "app/WindowModel.h"
#include "core/Relay.h"
#include "server/HTTPEndpoint.h"

namespace relay {

class WindowModelPeer {
 public:
  static HTTPEndpoint& Listener(WindowModel& model) { return model.fRelay->Server(); }
  static Relay& RelayOf(WindowModel& model) { return *model.fRelay; }
};

}  // namespace relay
