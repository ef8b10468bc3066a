// The upstream channel's interface: sends a finalised request message and leaves the reply in it.
#pragma once
#include <string>
#include <string_view>

#include "client/ServerReply.h"
#include "soap/CallMessage.h"

namespace relay {

class UpstreamChannel {  // IROTransportChannel
 public:
  virtual ~UpstreamChannel() = default;
  virtual void Dispatch(CallMessage& aMessage) = 0;
  // Sends aRequest, with what the message names beside its body (see CallMessage::ContentType and
  // RequestAction), and returns the first answer: a reply with a 2xx status or a 500 (a fault).
  // Raises the error of the last attempt when no server answered.
  virtual ServerReply DispatchStreams(std::string_view aRequest, const std::string& aContentType,
                                      const std::string& anAction) = 0;
};

}  // namespace relay
