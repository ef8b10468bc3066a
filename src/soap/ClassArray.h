// An array of struct items that it owns, with the framework's storage rules: the store grows in
// steps (+4 up to 8, +16 up to 64, then by a quarter) and shrinks to the count on Delete.
// Derived classes give the array its class descriptor.
#pragma once
#include <memory>
#include <utility>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/StringUtils.h"
#include "soap/ComplexType.h"
#include "soap/Serializer.h"

namespace relay {

template <class T>
class ClassArray : public ArrayType {
 public:
  int Count() const noexcept override { return fCount; }
  // The length of the store, of which the first Count slots hold items.
  int Capacity() const noexcept { return static_cast<int>(fInnerArray.size()); }

  T* Items(int i) const { return GetItemRef(CheckIndex(i)); }
  T* GetItemRef(int aIndex) const { return fInnerArray[static_cast<std::size_t>(CheckIndex(aIndex))].get(); }
  // Stores the item in place of the one there, which is destroyed.
  void SetItemRef(int aIndex, std::unique_ptr<T> Ref) {
    CheckIndex(aIndex);
    auto& slot = fInnerArray[static_cast<std::size_t>(aIndex)];
    if (slot.get() != Ref.get()) slot = std::move(Ref);
  }

  int Add(std::unique_ptr<T> Value) {
    if (fCount == Capacity()) Grow();
    fInnerArray[static_cast<std::size_t>(fCount)] = std::move(Value);
    return fCount++;
  }
  T* Add() {
    auto item = std::make_unique<T>();
    T* raw = item.get();
    Add(std::move(item));
    return raw;
  }
  void Delete(int aIndex) {
    if (aIndex < 0 || aIndex >= fCount) throw EROException(Format("Invalid index %d", aIndex));
    fInnerArray.erase(fInnerArray.begin() + aIndex);
    --fCount;
    fInnerArray.resize(static_cast<std::size_t>(fCount));
  }
  void Clear() {
    fInnerArray.clear();
    fCount = 0;
  }
  void Resize(int ElementCount) override {
    if (ElementCount == fCount) return;
    for (int i = fCount - 1; i >= ElementCount; --i) fInnerArray[static_cast<std::size_t>(i)].reset();
    fInnerArray.resize(static_cast<std::size_t>(ElementCount));
    for (int i = fCount; i < ElementCount; ++i) fInnerArray[static_cast<std::size_t>(i)] = std::make_unique<T>();
    fCount = ElementCount;
  }

  const TypeInfo& GetItemType() const noexcept override { return T::StaticClassInfo().typeInfo; }
  const ClassDescriptor* GetItemClass() const noexcept override { return &T::StaticClassInfo(); }
  std::size_t GetItemSize() const noexcept override { return sizeof(std::unique_ptr<T>); }

  // Copies every item of an array of the same class, so the copy shares none.
  void Assign(const ComplexType* iSource) override {
    ArrayType::Assign(iSource);
    const auto* source = dynamic_cast<const ClassArray<T>*>(iSource);
    if (!source || source == this) return;
    Clear();
    for (int i = 0; i < source->fCount; ++i) {
      const T* item = source->fInnerArray[static_cast<std::size_t>(i)].get();
      Add(item ? ComplexCast<T>(item->Clone()) : nullptr);
    }
  }

  void ReadComplex(Serializer& ASerializer) override {
    const TypeInfo& itemType = GetItemType();
    for (int i = 0; i < fCount; ++i) {
      std::string name = ASerializer.GetArrayElementName(itemType, static_cast<const ComplexType*>(GetItemRef(i)));
      std::unique_ptr<ComplexType> item;
      ASerializer.ReadStruct(name, T::StaticClassInfo(), item, i);
      SetItemRef(i, ComplexCast<T>(std::move(item)));
    }
  }
  void WriteComplex(Serializer& ASerializer) const override {
    const TypeInfo& itemType = GetItemType();
    for (int i = 0; i < fCount; ++i) {
      std::string name = ASerializer.GetArrayElementName(itemType, static_cast<const ComplexType*>(GetItemRef(i)));
      ASerializer.WriteStruct(name, fInnerArray[static_cast<std::size_t>(i)].get(), T::StaticClassInfo(), i);
    }
  }

 private:
  int CheckIndex(int i) const {
    if (i < 0 || i >= fCount) throw EROException(Format("Array index out of bounds (%d).", i));
    return i;
  }
  void Grow() {
    int c = Capacity();
    int grown = c <= 8 ? c + 4 : c <= 64 ? c + 16 : c + c / 4;
    fInnerArray.resize(static_cast<std::size_t>(grown));
  }

  std::vector<std::unique_ptr<T>> fInnerArray;
  int fCount = 0;
};

}  // namespace relay
