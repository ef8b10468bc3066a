// Test access to the window's relay and listener, which the window keeps to itself.
#pragma once
#include "app/QtWindow.h"
#include "app_model/WindowModelPeer.h"

namespace relay {

class QtWindowPeer {
 public:
  static HTTPEndpoint& Listener(QtWindow& form) { return WindowModelPeer::Listener(*form.fModel); }
  static Relay& RelayOf(QtWindow& form) { return WindowModelPeer::RelayOf(*form.fModel); }
};

}  // namespace relay
