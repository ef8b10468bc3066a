#include "server/MessageDescription.h"

#include "description/ServiceDescription.h"

namespace relay {

const SoapMessage* DescribingMessage(const CallMessage* aMessage) noexcept {
  return dynamic_cast<const SoapMessage*>(aMessage);
}

std::string WriteMessageWsdl(const SoapMessage& aMessage, ByteStream& aStream,
                             Transport* aTransport) {
  // A copy: the default namespace the writer settles on is the message's own default too, so
  // the shared message needs no write from a serving thread.
  WsdlSettings settings{aMessage.ServerTargetNamespace(), aMessage.CustomLocation(),
                         (aMessage.SerializationOptions() & xsoSplitServiceWsdls) != 0};
  return WriteWsdlModuleInfo(aStream, aTransport, settings);
}

}  // namespace relay
