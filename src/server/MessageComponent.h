// What the server shows of a message component: its name and its class name.
#pragma once
#include <string>

#include "soap/CallMessage.h"

namespace relay {

std::string MessageComponentName(const CallMessage& aMessage);
std::string MessageClassName(const CallMessage& aMessage);

}  // namespace relay
