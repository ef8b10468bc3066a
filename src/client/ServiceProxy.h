// The client proxy base: turns one operation call into a request message, sends it through a
// transport channel and reads the result, always leaving the message clean afterwards.
#pragma once
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "client/UpstreamChannel.h"
#include "soap/CallMessage.h"

namespace relay {

class ServiceProxy {  // TROProxy
 public:
  ServiceProxy(CallMessage& aMessage, UpstreamChannel& aTransportChannel);
  virtual ~ServiceProxy() = default;
  ServiceProxy(const ServiceProxy&) = delete;
  ServiceProxy& operator=(const ServiceProxy&) = delete;

  CallMessage& Message() const noexcept { return fMessage; }
  UpstreamChannel& TransportChannel() const noexcept { return fTransportChannel; }

 protected:
  virtual std::string GetInterfaceName() const = 0;

  // The fixed sequence of every operation: initialise the request, write each of aValues as an
  // 8-bit string under the contract's name for it in aNames (the same order), finalise, dispatch,
  // raise the reply's fault if it is one, read "Result" into aResult (of type aResultType); then,
  // whether that succeeded or not, clear the message's per-call attributes.
  void Invoke(const std::string& aLibraryName, const std::string& aMessageName, std::span<const std::string_view> aNames,
              std::initializer_list<std::reference_wrapper<const std::string>> aValues, const TypeInfo& aResultType,
              void* aResult);

 private:
  // Neither is owned nor counted: the service object that made the proxy owns both and releases
  // the proxy before them.
  CallMessage& fMessage;
  UpstreamChannel& fTransportChannel;
};

}  // namespace relay
