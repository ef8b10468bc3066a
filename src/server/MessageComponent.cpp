/*
 * Reads the name and class name through a cast to MessageBase; a message of another kind gives an
 * empty string.
 */
#include "server/MessageComponent.h"

#include "soap/MessageBase.h"

namespace relay {

std::string MessageComponentName(const CallMessage& aMessage) {
  auto* component = dynamic_cast<const MessageBase*>(&aMessage);
  return component ? component->Name() : std::string();
}

std::string MessageClassName(const CallMessage& aMessage) {
  auto* component = dynamic_cast<const MessageBase*>(&aMessage);
  return component ? component->ClassName() : std::string();
}

}  // namespace relay
