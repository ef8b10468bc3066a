// The client proxy base: turns one operation call into a request message, sends it through a
// transport channel and reads the result, always leaving the message clean afterwards.
#pragma once
#include <initializer_list>
#include <string>

#include "client/IROTransportChannel.h"
#include "soap/IROMessage.h"

namespace relay {

// One in-parameter of a call: its contract name and the 8-bit string value.
struct TROProxyParam {
  const char* name;
  const std::string& value;
};

class TROProxy {
 public:
  TROProxy(IROMessage& aMessage, IROTransportChannel& aTransportChannel);
  virtual ~TROProxy() = default;
  TROProxy(const TROProxy&) = delete;
  TROProxy& operator=(const TROProxy&) = delete;

  IROMessage& Message() const noexcept { return fMessage; }
  IROTransportChannel& TransportChannel() const noexcept { return fTransportChannel; }

 protected:
  virtual std::string GetInterfaceName() const = 0;

  // The fixed sequence of every operation: initialise the request, write the parameters in
  // order, finalise, dispatch, read "Result" into aResult (of type aResultType); then, whether
  // that succeeded or not, clear the message's per-call attributes.
  void Invoke(const std::string& aLibraryName, const std::string& aMessageName,
              std::initializer_list<TROProxyParam> aParams, const TTypeInfo& aResultType, void* aResult);

 private:
  // Neither is owned nor counted: the service object that made the proxy owns both and releases
  // the proxy before them.
  IROMessage& fMessage;
  IROTransportChannel& fTransportChannel;
};

}  // namespace relay
