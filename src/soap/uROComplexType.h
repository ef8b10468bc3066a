// Base classes of the contract's value types: structs (TROComplexType) and arrays (TROArray),
// which the serializer reads and writes field by field.
#pragma once
#include <cstddef>
#include <memory>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/StringUtils.h"
#include "soap/uROClassInfo.h"

namespace relay {

class TROSerializer;

class TROComplexType {
 public:
  virtual ~TROComplexType() = default;
  static const TROClassInfo& StaticClassInfo();
  virtual const TROClassInfo& ClassInfo() const noexcept = 0;

  // A nil source fails with the platform's assignment error; a source of another contract
  // class copies nothing. Derived classes copy their fields after calling this.
  virtual void Assign(const TROComplexType* iSource);
  virtual void ReadComplex(TROSerializer& ASerializer) = 0;
  virtual void WriteComplex(TROSerializer& ASerializer) const = 0;

  // A new instance of the same class with the same content.
  std::unique_ptr<TROComplexType> Clone() const;
};

class TROArray : public TROComplexType {
 public:
  static const TROClassInfo& StaticClassInfo();
  virtual int Count() const noexcept = 0;
  virtual void Resize(int ElementCount) = 0;
  virtual const TTypeInfo& GetItemType() const noexcept = 0;
  virtual const TROClassInfo* GetItemClass() const noexcept = 0;
  virtual std::size_t GetItemSize() const noexcept = 0;
};

// Casts a value the serializer made to the class the caller asked for; the serializer has
// already checked that the class descends from it.
template <class T>
std::unique_ptr<T> ComplexCast(std::unique_ptr<TROComplexType> value) {
  if (!value) return nullptr;
  T* typed = dynamic_cast<T*>(value.get());
  if (!typed) throw EROException(Format("Unexpected class found in stream; class \"%s\" does not descend from \"%s\".",
                                        value->ClassInfo().name, T::StaticClassInfo().name));
  value.release();
  return std::unique_ptr<T>(typed);
}

}  // namespace relay
