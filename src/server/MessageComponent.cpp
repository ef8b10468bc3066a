#include "server/MessageComponent.h"

#include "soap/uROMessage.h"

namespace relay {

std::string MessageComponentName(const IROMessage& aMessage) {
  auto* component = dynamic_cast<const TROMessage*>(&aMessage);
  return component ? component->Name() : std::string();
}

std::string MessageClassName(const IROMessage& aMessage) {
  auto* component = dynamic_cast<const TROMessage*>(&aMessage);
  return component ? component->ClassName() : std::string();
}

}  // namespace relay
