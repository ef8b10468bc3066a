// The service description a dispatcher's message publishes. Only the SOAP message describes its
// service; its WSDL takes the message's target namespace, custom location and split option.
#pragma once
#include <string>

#include "platform/MemoryStream.h"
#include "soap/IROTransport.h"
#include "soap/uROSOAPMessage.h"

namespace relay {

// Null when the message publishes no description.
const TROSOAPMessage* DescribingMessage(const IROMessage* aMessage) noexcept;

// Writes the WSDL as the message shapes it and returns its content type.
std::string WriteMessageWsdl(const TROSOAPMessage& aMessage, TROBinaryMemoryStream& aStream, IROTransport* aTransport);

}  // namespace relay
