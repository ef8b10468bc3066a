/*
 * Keeps the model in a function-local static, whose initialization the language guards when
 * several threads call first.
 */
#include "description/ContractModel.h"

#include "description/ContractReader.h"
#include "platform/Resources.h"

namespace relay {

const ContractLibrary& ResourceContractModel() {
  static const std::unique_ptr<ContractLibrary> model = ContractReader().Read(ProgramResource("RODLFILE"));
  return *model;
}

}  // namespace relay
