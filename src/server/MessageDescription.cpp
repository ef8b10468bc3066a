#include "server/MessageDescription.h"

#include "description/ServiceDescription.h"

namespace relay {

const TROSOAPMessage* DescribingMessage(const IROMessage* aMessage) noexcept {
  return dynamic_cast<const TROSOAPMessage*>(aMessage);
}

std::string WriteMessageWsdl(const TROSOAPMessage& aMessage, TROBinaryMemoryStream& aStream,
                             IROTransport* aTransport) {
  // A copy: the default namespace the writer settles on is the message's own default too, so
  // the shared message needs no write from a serving thread.
  TWsdlSettings settings{aMessage.ServerTargetNamespace(), aMessage.CustomLocation(),
                         (aMessage.SerializationOptions() & xsoSplitServiceWsdls) != 0};
  return WriteWsdlModuleInfo(aStream, aTransport, settings);
}

}  // namespace relay
