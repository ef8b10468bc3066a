// What the server shows of a message component: its name and its class name.
#pragma once
#include <string>

#include "soap/IROMessage.h"

namespace relay {

std::string MessageComponentName(const IROMessage& aMessage);
std::string MessageClassName(const IROMessage& aMessage);

}  // namespace relay
