// The contract model: a library with its services, structs, enums, arrays and exceptions. The
// contract reader builds it, the contract writer and the WSDL writer walk it. Every entity is owned
// by its parent; the library owns everything. A finished model is only read, so one instance may be
// shared between threads.
#pragma once
#include <cstddef>
#include <memory>
#include <ranges>
#include <string>
#include <utility>
#include <vector>

#include "platform/Guid.h"
#include "platform/StringUtils.h"

namespace relay {

class TRODLEntity {
 public:
  explicit TRODLEntity(TRODLEntity* anOwner = nullptr) : fOwner(anOwner) {}
  virtual ~TRODLEntity() = default;
  TRODLEntity(const TRODLEntity&) = delete;
  TRODLEntity& operator=(const TRODLEntity&) = delete;

  const std::string& Name() const { return fName; }
  void SetName(std::string aValue) { fName = std::move(aValue); }
  const std::string& Documentation() const { return fDocumentation; }
  void SetDocumentation(std::string aValue) { fDocumentation = std::move(aValue); }
  const TGUID& UID() const { return fUID; }
  void SetUID(const TGUID& aValue) { fUID = aValue; }
  TRODLEntity* Owner() const { return fOwner; }

  // Custom attributes in the order they were set; names are compared ignoring case.
  using TAttribute = std::pair<std::string, std::string>;
  const std::vector<TAttribute>& Attributes() const { return fAttributes; }
  void SetAttribute(const std::string& aName, std::string aValue);
  // The value of the named attribute, empty when it is not set.
  std::string Attribute(const std::string& aName) const;

 private:
  std::string fName;
  std::string fDocumentation;
  TGUID fUID;
  std::vector<TAttribute> fAttributes;
  TRODLEntity* fOwner;
};

// An entity with ordered children of one kind (parameters, elements, operations, ...).
class TRODLComplexEntity : public TRODLEntity {
 public:
  using TRODLEntity::TRODLEntity;

  std::size_t Count() const { return fItems.size(); }
  bool AutoCreateParams() const { return fAutoCreateParams; }
  void SetAutoCreateParams(bool aValue) { fAutoCreateParams = aValue; }
  bool Abstract() const { return fAbstract; }
  void SetAbstract(bool aValue) { fAbstract = aValue; }

 protected:
  template <class T>
  T& AddItem() {
    fItems.push_back(std::make_unique<T>(this));
    return static_cast<T&>(*fItems.back());
  }
  // The children as T, in order; each derived class knows the one kind it holds.
  template <class T>
  auto ItemsAs() const {
    return fItems | std::views::transform([](const std::unique_ptr<TRODLEntity>& item) -> const T& {
             return static_cast<const T&>(*item);
           });
  }

 private:
  std::vector<std::unique_ptr<TRODLEntity>> fItems;
  bool fAutoCreateParams = true;
  bool fAbstract = false;
};

class TRODLTypedEntity : public TRODLEntity {
 public:
  using TRODLEntity::TRODLEntity;
  const std::string& DataType() const { return fDataType; }
  void SetDataType(std::string aValue) { fDataType = std::move(aValue); }

 private:
  std::string fDataType;
};

enum class TRODLParamFlag { fIn, fOut, fInOut, fResult };

class TRODLOperationParam : public TRODLTypedEntity {
 public:
  using TRODLTypedEntity::TRODLTypedEntity;
  TRODLParamFlag Flag() const { return fFlag; }
  void SetFlag(TRODLParamFlag aValue) { fFlag = aValue; }

 private:
  TRODLParamFlag fFlag = TRODLParamFlag::fIn;
};

class TRODLOperation : public TRODLComplexEntity {
 public:
  using TRODLComplexEntity::TRODLComplexEntity;
  // A parameter with flag fResult becomes the result (kept apart); any other joins the items.
  TRODLOperationParam& AddParam(TRODLParamFlag aFlag);
  const TRODLOperationParam* OperationResult() const { return fOperationResult.get(); }
  auto Params() const { return ItemsAs<TRODLOperationParam>(); }

 private:
  std::unique_ptr<TRODLOperationParam> fOperationResult;
};

class TRODLServiceInterface : public TRODLComplexEntity {
 public:
  using TRODLComplexEntity::TRODLComplexEntity;
  TRODLOperation& AddOperation() { return AddItem<TRODLOperation>(); }
  auto Operations() const { return ItemsAs<TRODLOperation>(); }
};

class TRODLBaseService : public TRODLComplexEntity {
 public:
  using TRODLComplexEntity::TRODLComplexEntity;
  const std::string& Ancestor() const { return fAncestor; }
  void SetAncestor(std::string aValue) { fAncestor = std::move(aValue); }
  bool IsPrivate() const { return fisPrivate; }
  void SetIsPrivate(bool aValue) { fisPrivate = aValue; }

  TRODLServiceInterface& AddInterface() { return AddItem<TRODLServiceInterface>(); }
  auto Interfaces() const { return ItemsAs<TRODLServiceInterface>(); }
  // The only interface, else the one named "Default"; nullptr when there is neither.
  const TRODLServiceInterface* DefaultInterface() const;

 private:
  std::string fAncestor;
  bool fisPrivate = false;
};

class TRODLService : public TRODLBaseService {
 public:
  using TRODLBaseService::TRODLBaseService;
};

class TRODLBaseStruct : public TRODLComplexEntity {
 public:
  using TRODLComplexEntity::TRODLComplexEntity;
  const std::string& Ancestor() const { return fAncestor; }
  void SetAncestor(std::string aValue) { fAncestor = std::move(aValue); }
  TRODLTypedEntity& AddElement() { return AddItem<TRODLTypedEntity>(); }
  auto Elements() const { return ItemsAs<TRODLTypedEntity>(); }

 private:
  std::string fAncestor;
};

class TRODLStruct : public TRODLBaseStruct {
 public:
  using TRODLBaseStruct::TRODLBaseStruct;
};

class TRODLException : public TRODLBaseStruct {
 public:
  using TRODLBaseStruct::TRODLBaseStruct;
};

class TRODLArray : public TRODLEntity {
 public:
  using TRODLEntity::TRODLEntity;
  const std::string& ElementType() const { return fElementType; }
  void SetElementType(std::string aValue) { fElementType = std::move(aValue); }

 private:
  std::string fElementType;
};

class TRODLEnumValue : public TRODLEntity {
 public:
  using TRODLEntity::TRODLEntity;
};

class TRODLEnum : public TRODLComplexEntity {
 public:
  using TRODLComplexEntity::TRODLComplexEntity;
  TRODLEnumValue& AddValue() { return AddItem<TRODLEnumValue>(); }
  auto Values() const { return ItemsAs<TRODLEnumValue>(); }
};

class TRODLLibrary : public TRODLComplexEntity {
  template <class T>
  static auto Deref(const std::vector<T*>& aList) {
    return aList | std::views::transform([](const T* entity) -> const T& { return *entity; });
  }

 public:
  TRODLLibrary() = default;

  const std::string& Namespace() const { return fNamespace; }
  void SetNamespace(std::string aValue) { fNamespace = std::move(aValue); }

  TRODLService& AddService() { return Add(fServices); }
  TRODLStruct& AddStruct() { return Add(fStructs); }
  TRODLEnum& AddEnum() { return Add(fEnums); }
  TRODLArray& AddArray() { return Add(fArrays); }
  TRODLException& AddException() { return Add(fExceptions); }

  auto Services() const { return Deref(fServices); }
  auto Structs() const { return Deref(fStructs); }
  auto Enums() const { return Deref(fEnums); }
  auto Arrays() const { return Deref(fArrays); }
  auto Exceptions() const { return Deref(fExceptions); }

  // First entity of the kind whose name matches ignoring ASCII case; nullptr when none does.
  const TRODLService* FindService(const std::string& aName) const { return Find(fServices, aName); }
  const TRODLStruct* FindStruct(const std::string& aName) const { return Find(fStructs, aName); }
  const TRODLEnum* FindEnum(const std::string& aName) const { return Find(fEnums, aName); }
  const TRODLArray* FindArray(const std::string& aName) const { return Find(fArrays, aName); }
  const TRODLException* FindException(const std::string& aName) const { return Find(fExceptions, aName); }

 private:
  template <class T>
  T& Add(std::vector<T*>& aList) {
    T& entity = AddItem<T>();
    aList.push_back(&entity);
    return entity;
  }
  template <class T>
  static const T* Find(const std::vector<T*>& aList, const std::string& aName) {
    for (const T* entity : aList)
      if (SameText(entity->Name(), aName)) return entity;
    return nullptr;
  }

  std::string fNamespace;
  std::vector<TRODLService*> fServices;
  std::vector<TRODLStruct*> fStructs;
  std::vector<TRODLEnum*> fEnums;
  std::vector<TRODLArray*> fArrays;
  std::vector<TRODLException*> fExceptions;
};

}  // namespace relay
