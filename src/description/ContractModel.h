// The model of the program's own contract document.
#pragma once
#include "description/ContractEntities.h"

namespace relay {

// The contract document is a fixed resource, so its model is read once and then shared read-only
// by every request; a read that fails raises its error and is tried again on the next call.
const ContractLibrary& ResourceContractModel();

}  // namespace relay
