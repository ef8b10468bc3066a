/*
 * Provides the base descriptors and the shared copying: Clone asks the object's own descriptor for
 * a new instance, then fills it through Assign, so a subclass's fields are copied only if its
 * Assign copies them.
 */
#include "soap/uROComplexType.h"

namespace relay {

const TROClassInfo& TROComplexType::StaticClassInfo() {
  static const TROClassInfo info("TROComplexType", nullptr);
  return info;
}

const TROClassInfo& TROArray::StaticClassInfo() {
  static const TROClassInfo info("TROArray", &TROComplexType::StaticClassInfo());
  return info;
}

void TROComplexType::Assign(const TROComplexType* iSource) {
  if (!iSource) throw EConvertError(Format("Cannot assign a %s to a %s", "nil", ClassInfo().name));
}

std::unique_ptr<TROComplexType> TROComplexType::Clone() const {
  std::unique_ptr<TROComplexType> copy = ClassInfo().create();
  copy->Assign(this);
  return copy;
}

}  // namespace relay
