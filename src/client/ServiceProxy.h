// The client proxy base: turns one operation call into a request message, sends it through a
// transport channel and reads the result, always leaving the message clean afterwards.
#pragma once
#include <initializer_list>
#include <string>

#include "client/UpstreamChannel.h"
#include "soap/CallMessage.h"

namespace relay {

// One in-parameter of a call: its contract name and the 8-bit string value.
struct ProxyParam {
  const char* name;
  const std::string& value;
};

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

  // The fixed sequence of every operation: initialise the request, write the parameters in
  // order, finalise, dispatch, read "Result" into aResult (of type aResultType); then, whether
  // that succeeded or not, clear the message's per-call attributes.
  void Invoke(const std::string& aLibraryName, const std::string& aMessageName,
              std::initializer_list<ProxyParam> aParams, const TypeInfo& aResultType, void* aResult);

 private:
  // Neither is owned nor counted: the service object that made the proxy owns both and releases
  // the proxy before them.
  CallMessage& fMessage;
  UpstreamChannel& fTransportChannel;
};

}  // namespace relay
