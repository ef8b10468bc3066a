#include "server/MessageComponent.h"

namespace relay {

std::string MessageComponentName(const IROMessage&) { return {}; }
std::string MessageClassName(const IROMessage&) { return {}; }

}  // namespace relay
