// Writes a contract model as the contract document: one element per line, CR LF line ends.
#pragma once
#include <string>

#include "description/ContractEntities.h"

namespace relay {

class ContractWriter {  // TRODLToXML
 public:
  // A non-empty style sheet address adds an xml-stylesheet line after the declaration.
  explicit ContractWriter(std::string aStyleSheet = {}) : fStyleSheet(std::move(aStyleSheet)) {}
  std::string Convert(const ContractLibrary& aLibrary) const;

 private:
  std::string fStyleSheet;
};

}  // namespace relay
