/*
 * Implements the parts of the contract model that search or decide: attribute access, the placing
 * of parameters and the choice of default interface.
 */
#include "description/uRODL.h"

#include <algorithm>

namespace relay {

void TRODLEntity::SetAttribute(const std::string& aName, std::string aValue) {
  auto it = std::ranges::find_if(fAttributes, [&](const TAttribute& a) { return SameText(a.first, aName); });
  // Overwriting keeps the attribute's position and the spelling of its first name.
  if (it != fAttributes.end())
    it->second = std::move(aValue);
  else
    fAttributes.emplace_back(aName, std::move(aValue));
}

std::string TRODLEntity::Attribute(const std::string& aName) const {
  auto it = std::ranges::find_if(fAttributes, [&](const TAttribute& a) { return SameText(a.first, aName); });
  return it == fAttributes.end() ? std::string() : it->second;
}

TRODLOperationParam& TRODLOperation::AddParam(TRODLParamFlag aFlag) {
  if (aFlag != TRODLParamFlag::fResult) {
    TRODLOperationParam& param = AddItem<TRODLOperationParam>();
    param.SetFlag(aFlag);
    return param;
  }
  // A second result replaces and destroys the first, so a reference returned earlier is then
  // invalid. The result is not part of Count() or Params().
  fOperationResult = std::make_unique<TRODLOperationParam>(this);
  fOperationResult->SetFlag(aFlag);
  return *fOperationResult;
}

const TRODLServiceInterface* TRODLBaseService::DefaultInterface() const {
  // A single interface is taken whatever its name.
  if (Count() == 1) return &Interfaces().front();
  for (const TRODLServiceInterface& anInterface : Interfaces())
    if (SameText(anInterface.Name(), "Default")) return &anInterface;
  return nullptr;
}

}  // namespace relay
