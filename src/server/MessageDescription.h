// The service description a dispatcher's message publishes. Only the SOAP message describes its
// service; its WSDL takes the message's target namespace, custom location and split option.
#pragma once
#include <string>

#include "platform/ByteStream.h"
#include "soap/Transport.h"
#include "soap/SoapMessage.h"

namespace relay {

// Null when the message publishes no description.
const SoapMessage* DescribingMessage(const CallMessage* aMessage) noexcept;

// Writes the WSDL as the message shapes it and returns its content type.
std::string WriteMessageWsdl(const SoapMessage& aMessage, ByteStream& aStream, Transport* aTransport);

}  // namespace relay
