// Reads a contract document into a new contract model.
#pragma once
#include <memory>
#include <string_view>

#include "description/ContractEntities.h"

namespace relay {

class ContractReader {  // TXMLToRODL
 public:
  // Raises EXMLDocError for a document that cannot be parsed or has no Library root, EConvertError
  // for a malformed UID and Exception "Invalid Parameter Flag \"%s\"" for an unknown flag.
  std::unique_ptr<ContractLibrary> Read(std::string_view aDocument) const;
};

}  // namespace relay
