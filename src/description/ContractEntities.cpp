/*
 * Looks up attributes and interfaces by name ignoring case, and routes a new parameter to the item
 * list or to the separate result slot.
 */
#include "description/ContractEntities.h"

#include <algorithm>

namespace relay {

void ContractEntity::SetAttribute(const std::string& aName, std::string aValue) {
  auto it = std::ranges::find_if(fAttributes, [&](const AttributePair& a) { return SameText(a.first, aName); });
  // Overwriting in place keeps the first position and spelling: setting "Color", then "COLOR",
  // leaves one entry "Color" with the second value.
  if (it != fAttributes.end())
    it->second = std::move(aValue);
  else
    fAttributes.emplace_back(aName, std::move(aValue));
}

std::string ContractEntity::Attribute(const std::string& aName) const {
  auto it = std::ranges::find_if(fAttributes, [&](const AttributePair& a) { return SameText(a.first, aName); });
  return it == fAttributes.end() ? std::string() : it->second;
}

ContractParam& ContractOperation::AddParam(ParamFlag aFlag) {
  if (aFlag != ParamFlag::fResult) {
    ContractParam& param = AddItem<ContractParam>();
    param.SetFlag(aFlag);
    return param;
  }
  // A second result replaces and destroys the first, so references to the earlier one become
  // invalid.
  fOperationResult = std::make_unique<ContractParam>(this);
  fOperationResult->SetFlag(aFlag);
  return *fOperationResult;
}

const ContractInterface* ContractBaseService::DefaultInterface() const {
  if (Count() == 1) return &Interfaces().front();
  for (const ContractInterface& anInterface : Interfaces())
    if (SameText(anInterface.Name(), "Default")) return &anInterface;
  return nullptr;
}

}  // namespace relay
