/*
 * Gives dispatchers their HTTP paths and finds one by the path of a request. A path comes from the
 * message class unless one was set before.
 */
#include "server/HTTPDispatchers.h"

#include "platform/StringUtils.h"
#include "server/MessageComponent.h"

namespace relay {

namespace {
void RemoveFirst(std::string& aText, std::string_view aPart) {
  if (std::size_t at = aText.find(aPart); at != std::string::npos) aText.erase(at, aPart.size());
}
}  // namespace

void HTTPDispatcher::SetMessage(CallMessagePtr aMessage) {
  MessageDispatcher::SetMessage(aMessage);
  // An explicit path survives a later change of message.
  if (!PathInfo.empty() || !aMessage) return;
  PathInfo = MessageClassName(*aMessage);
  RemoveFirst(PathInfo, "Message");
  RemoveFirst(PathInfo, "TRO");
}

void HTTPDispatcher::Assign(const MessageDispatcher& aSource) {
  MessageDispatcher::Assign(aSource);
  if (auto* http = dynamic_cast<const HTTPDispatcher*>(&aSource)) PathInfo = http->PathInfo;
}

HTTPDispatcher* HTTPDispatchers::GetDispatcherByPath(const std::string& aPath) const {
  // Runs from the end, so the newest of several dispatchers with the same path wins.
  for (std::size_t i = Count(); i-- > 0;) {
    HTTPDispatcher& dispatcher = Item(i);
    const std::string& path = dispatcher.PathInfo;
    if (SameText(path, aPath)) return &dispatcher;
    // Lets "SOAP" answer "/SOAP": 5 characters against 4 + 1. The reverse does not hold, and an
    // empty path does not answer "/".
    if (!path.empty() && path.front() != '/' && aPath.size() == path.size() + 1 && aPath.front() == '/' &&
        SameText(std::string_view(aPath).substr(1), path))
      return &dispatcher;
  }
  return nullptr;
}

}  // namespace relay
