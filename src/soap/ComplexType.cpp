/*
 * Supplies the root descriptors for structs and arrays, plus the null check and cloning that
 * derived value types build on.
 */
#include "soap/ComplexType.h"

namespace relay {

const ClassDescriptor& ComplexType::StaticClassInfo() {
  static const ClassDescriptor info("TROComplexType", nullptr);
  return info;
}

const ClassDescriptor& ArrayType::StaticClassInfo() {
  static const ClassDescriptor info("TROArray", &ComplexType::StaticClassInfo());
  return info;
}

void ComplexType::Assign(const ComplexType* iSource) {
  if (!iSource) throw EConvertError(Format("Cannot assign a %s to a %s", "nil", ClassInfo().name));
}

std::unique_ptr<ComplexType> ComplexType::Clone() const {
  // Needs a class whose descriptor has a create function; the virtual Assign then copies the
  // derived fields.
  std::unique_ptr<ComplexType> copy = ClassInfo().create();
  copy->Assign(this);
  return copy;
}

}  // namespace relay
