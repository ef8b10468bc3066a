// The upstream channel's interface: sends a finalised request message and leaves the reply in it.
#pragma once
#include <string>

#include "platform/ByteStream.h"
#include "soap/CallMessage.h"

namespace relay {

class UpstreamChannel {  // IROTransportChannel
 public:
  virtual ~UpstreamChannel() = default;
  virtual void Dispatch(CallMessage& aMessage) = 0;
  // anAction: what the request names beside its body (see CallMessage::RequestAction).
  virtual void DispatchStreams(ByteStream& aRequest, ByteStream& aResponse,
                               const std::string& anAction) = 0;
};

}  // namespace relay
