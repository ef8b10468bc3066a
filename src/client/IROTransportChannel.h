// The upstream channel's interface: sends a finalised request message and leaves the reply in it.
#pragma once
#include <string>

#include "platform/MemoryStream.h"
#include "soap/IROMessage.h"

namespace relay {

class IROTransportChannel {
 public:
  virtual ~IROTransportChannel() = default;
  virtual void Dispatch(IROMessage& aMessage) = 0;
  // anAction: what the request names beside its body (see IROMessage::RequestAction).
  virtual void DispatchStreams(TROBinaryMemoryStream& aRequest, TROBinaryMemoryStream& aResponse,
                               const std::string& anAction) = 0;
};

}  // namespace relay
