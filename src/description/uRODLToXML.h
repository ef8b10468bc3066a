// Writes a contract model as the contract document: one element per line, CR LF line ends.
#pragma once
#include <string>

#include "description/uRODL.h"

namespace relay {

class TRODLToXML {
 public:
  // A non-empty style sheet address adds an xml-stylesheet line after the declaration.
  explicit TRODLToXML(std::string aStyleSheet = {}) : fStyleSheet(std::move(aStyleSheet)) {}
  std::string Convert(const TRODLLibrary& aLibrary) const;

 private:
  std::string fStyleSheet;
};

}  // namespace relay
