// Base classes of the contract's value types: structs (ComplexType) and arrays (ArrayType),
// which the serializer reads and writes field by field.
#pragma once
#include <cstddef>
#include <memory>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/StringUtils.h"
#include "soap/ClassDescriptor.h"

namespace relay {

class Serializer;

class ComplexType {  // TROComplexType
 public:
  virtual ~ComplexType() = default;
  static const ClassDescriptor& StaticClassInfo();
  virtual const ClassDescriptor& ClassInfo() const noexcept = 0;

  // A nil source fails with the platform's assignment error; a source of another contract
  // class copies nothing. Derived classes copy their fields after calling this.
  virtual void Assign(const ComplexType* iSource);
  virtual void ReadComplex(Serializer& ASerializer) = 0;
  virtual void WriteComplex(Serializer& ASerializer) const = 0;

  // A new instance of the same class with the same content.
  std::unique_ptr<ComplexType> Clone() const;
};

class ArrayType : public ComplexType {  // TROArray
 public:
  static const ClassDescriptor& StaticClassInfo();
  virtual int Count() const noexcept = 0;
  virtual void Resize(int ElementCount) = 0;
  virtual const TypeInfo& GetItemType() const noexcept = 0;
  virtual const ClassDescriptor* GetItemClass() const noexcept = 0;
  virtual std::size_t GetItemSize() const noexcept = 0;
};

// Casts a value the serializer made to the class the caller asked for; the serializer has
// already checked that the class descends from it.
template <class T>
std::unique_ptr<T> ComplexCast(std::unique_ptr<ComplexType> value) {
  if (!value) return nullptr;
  T* typed = dynamic_cast<T*>(value.get());
  if (!typed) throw EROException(Format("Unexpected class found in stream; class \"%s\" does not descend from \"%s\".",
                                        value->ClassInfo().name, T::StaticClassInfo().name));
  value.release();
  return std::unique_ptr<T>(typed);
}

}  // namespace relay
