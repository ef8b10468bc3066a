/*
 * Gives each dispatcher a path, derived from its message's class name if none was set, and finds
 * the dispatcher for a request path.
 */
#include "server/uROHTTPDispatch.h"

#include "platform/StringUtils.h"
#include "server/MessageComponent.h"

namespace relay {

namespace {
void RemoveFirst(std::string& aText, std::string_view aPart) {
  // Cuts the first occurrence wherever it stands, not just at the start; a text without it stays
  // as it is.
  if (std::size_t at = aText.find(aPart); at != std::string::npos) aText.erase(at, aPart.size());
}
}  // namespace

void TROHTTPDispatcher::SetMessage(IROMessagePtr aMessage) {
  TROMessageDispatcher::SetMessage(aMessage);
  // A path already set survives a change of message, and a null message leaves it empty for a
  // later one to fill.
  if (!PathInfo.empty() || !aMessage) return;
  PathInfo = MessageClassName(*aMessage);
  RemoveFirst(PathInfo, "Message");
  RemoveFirst(PathInfo, "TRO");
}

void TROHTTPDispatcher::Assign(const TROMessageDispatcher& aSource) {
  TROMessageDispatcher::Assign(aSource);
  // A source of another dispatcher type has no path to copy, so the present one is kept.
  if (auto* http = dynamic_cast<const TROHTTPDispatcher*>(&aSource)) PathInfo = http->PathInfo;
}

TROHTTPDispatcher* TROHTTPMessageDispatchers::GetDispatcherByPath(const std::string& aPath) const {
  // Runs backwards so the latest match wins; testing before the decrement keeps the unsigned index
  // from wrapping below zero.
  for (std::size_t i = Count(); i-- > 0;) {
    TROHTTPDispatcher& dispatcher = Item(i);
    const std::string& path = dispatcher.PathInfo;
    if (SameText(path, aPath)) return &dispatcher;
    // Lets a path stored as "SOAP" (4 characters) match "/SOAP" (5); the size test comes first, so
    // front() and substr(1) are valid.
    if (!path.empty() && path.front() != '/' && aPath.size() == path.size() + 1 && aPath.front() == '/' &&
        SameText(std::string_view(aPath).substr(1), path))
      return &dispatcher;
  }
  return nullptr;
}

}  // namespace relay
