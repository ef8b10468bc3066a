// The upstream channel's interface: sends a finalised request message and leaves the reply in it.
#pragma once
#include "platform/MemoryStream.h"
#include "soap/IROMessage.h"

namespace relay {

class IROTransportChannel {
 public:
  virtual ~IROTransportChannel() = default;
  virtual void Dispatch(IROMessage& aMessage) = 0;
  virtual void DispatchStreams(TROBinaryMemoryStream& aRequest, TROBinaryMemoryStream& aResponse) = 0;
};

}  // namespace relay
