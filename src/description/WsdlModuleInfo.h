// The module-information step for a given contract model, after the contract document has been
// written: the WSDL, the service list page or the error page.
#pragma once
#include <string>

#include "description/ServiceDescription.h"
#include "description/ContractEntities.h"

namespace relay {

// Replaces aStream's content and returns the content type of what it wrote; aContentType is the
// one to keep for a WSDL.
std::string WriteWsdlForContract(const ContractLibrary& aContract, ByteStream& aStream, Transport* aTransport,
                                 WsdlSettings& aSettings, const std::string& aContentType);

}  // namespace relay
