#include "description/ContractModel.h"

#include "description/uXMLToRODL.h"
#include "platform/Resources.h"

namespace relay {

const TRODLLibrary& ResourceContractModel() {
  static const std::unique_ptr<TRODLLibrary> model = TXMLToRODL().Read(ProgramResource("RODLFILE"));
  return *model;
}

}  // namespace relay
