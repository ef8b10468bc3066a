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

class ContractEntity {  // TRODLEntity
 public:
  explicit ContractEntity(ContractEntity* anOwner = nullptr) : fOwner(anOwner) {}
  virtual ~ContractEntity() = default;
  ContractEntity(const ContractEntity&) = delete;
  ContractEntity& operator=(const ContractEntity&) = delete;

  const std::string& Name() const { return fName; }
  void SetName(std::string aValue) { fName = std::move(aValue); }
  const std::string& Documentation() const { return fDocumentation; }
  void SetDocumentation(std::string aValue) { fDocumentation = std::move(aValue); }
  const Guid& UID() const { return fUID; }
  void SetUID(const Guid& aValue) { fUID = aValue; }
  ContractEntity* Owner() const { return fOwner; }

  // Custom attributes in the order they were set; names are compared ignoring case.
  using AttributePair = std::pair<std::string, std::string>;
  const std::vector<AttributePair>& Attributes() const { return fAttributes; }
  void SetAttribute(const std::string& aName, std::string aValue);
  // The value of the named attribute, empty when it is not set.
  std::string Attribute(const std::string& aName) const;

 private:
  std::string fName;
  std::string fDocumentation;
  Guid fUID;
  std::vector<AttributePair> fAttributes;
  ContractEntity* fOwner;
};

// An entity with ordered children of one kind (parameters, elements, operations, ...).
class ContractComplexEntity : public ContractEntity {  // TRODLComplexEntity
 public:
  using ContractEntity::ContractEntity;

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
    return fItems | std::views::transform([](const std::unique_ptr<ContractEntity>& item) -> const T& {
             return static_cast<const T&>(*item);
           });
  }

 private:
  std::vector<std::unique_ptr<ContractEntity>> fItems;
  bool fAutoCreateParams = true;
  bool fAbstract = false;
};

class ContractTypedEntity : public ContractEntity {  // TRODLTypedEntity
 public:
  using ContractEntity::ContractEntity;
  const std::string& DataType() const { return fDataType; }
  void SetDataType(std::string aValue) { fDataType = std::move(aValue); }

 private:
  std::string fDataType;
};

enum class ParamFlag { fIn, fOut, fInOut, fResult };

class ContractParam : public ContractTypedEntity {  // TRODLOperationParam
 public:
  using ContractTypedEntity::ContractTypedEntity;
  ParamFlag Flag() const { return fFlag; }
  void SetFlag(ParamFlag aValue) { fFlag = aValue; }

 private:
  ParamFlag fFlag = ParamFlag::fIn;
};

class ContractOperation : public ContractComplexEntity {  // TRODLOperation
 public:
  using ContractComplexEntity::ContractComplexEntity;
  // A parameter with flag fResult becomes the result (kept apart); any other joins the items.
  ContractParam& AddParam(ParamFlag aFlag);
  const ContractParam* OperationResult() const { return fOperationResult.get(); }
  auto Params() const { return ItemsAs<ContractParam>(); }

 private:
  std::unique_ptr<ContractParam> fOperationResult;
};

class ContractInterface : public ContractComplexEntity {  // TRODLServiceInterface
 public:
  using ContractComplexEntity::ContractComplexEntity;
  ContractOperation& AddOperation() { return AddItem<ContractOperation>(); }
  auto Operations() const { return ItemsAs<ContractOperation>(); }
};

class ContractBaseService : public ContractComplexEntity {  // TRODLBaseService
 public:
  using ContractComplexEntity::ContractComplexEntity;
  const std::string& Ancestor() const { return fAncestor; }
  void SetAncestor(std::string aValue) { fAncestor = std::move(aValue); }
  bool IsPrivate() const { return fisPrivate; }
  void SetIsPrivate(bool aValue) { fisPrivate = aValue; }

  ContractInterface& AddInterface() { return AddItem<ContractInterface>(); }
  auto Interfaces() const { return ItemsAs<ContractInterface>(); }
  // The only interface, else the one named "Default"; nullptr when there is neither.
  const ContractInterface* DefaultInterface() const;

 private:
  std::string fAncestor;
  bool fisPrivate = false;
};

class ContractService : public ContractBaseService {  // TRODLService
 public:
  using ContractBaseService::ContractBaseService;
};

class ContractBaseStruct : public ContractComplexEntity {  // TRODLBaseStruct
 public:
  using ContractComplexEntity::ContractComplexEntity;
  const std::string& Ancestor() const { return fAncestor; }
  void SetAncestor(std::string aValue) { fAncestor = std::move(aValue); }
  ContractTypedEntity& AddElement() { return AddItem<ContractTypedEntity>(); }
  auto Elements() const { return ItemsAs<ContractTypedEntity>(); }

 private:
  std::string fAncestor;
};

class ContractStruct : public ContractBaseStruct {  // TRODLStruct
 public:
  using ContractBaseStruct::ContractBaseStruct;
};

class ContractException : public ContractBaseStruct {  // TRODLException
 public:
  using ContractBaseStruct::ContractBaseStruct;
};

class ContractArray : public ContractEntity {  // TRODLArray
 public:
  using ContractEntity::ContractEntity;
  const std::string& ElementType() const { return fElementType; }
  void SetElementType(std::string aValue) { fElementType = std::move(aValue); }

 private:
  std::string fElementType;
};

class ContractEnumValue : public ContractEntity {  // TRODLEnumValue
 public:
  using ContractEntity::ContractEntity;
};

class ContractEnum : public ContractComplexEntity {  // TRODLEnum
 public:
  using ContractComplexEntity::ContractComplexEntity;
  ContractEnumValue& AddValue() { return AddItem<ContractEnumValue>(); }
  auto Values() const { return ItemsAs<ContractEnumValue>(); }
};

class ContractLibrary : public ContractComplexEntity {  // TRODLLibrary
  template <class T>
  static auto Deref(const std::vector<T*>& aList) {
    return aList | std::views::transform([](const T* entity) -> const T& { return *entity; });
  }

 public:
  ContractLibrary() = default;

  const std::string& Namespace() const { return fNamespace; }
  void SetNamespace(std::string aValue) { fNamespace = std::move(aValue); }

  ContractService& AddService() { return Add(fServices); }
  ContractStruct& AddStruct() { return Add(fStructs); }
  ContractEnum& AddEnum() { return Add(fEnums); }
  ContractArray& AddArray() { return Add(fArrays); }
  ContractException& AddException() { return Add(fExceptions); }

  auto Services() const { return Deref(fServices); }
  auto Structs() const { return Deref(fStructs); }
  auto Enums() const { return Deref(fEnums); }
  auto Arrays() const { return Deref(fArrays); }
  auto Exceptions() const { return Deref(fExceptions); }

  // First entity of the kind whose name matches ignoring ASCII case; nullptr when none does.
  const ContractService* FindService(const std::string& aName) const { return Find(fServices, aName); }
  const ContractStruct* FindStruct(const std::string& aName) const { return Find(fStructs, aName); }
  const ContractEnum* FindEnum(const std::string& aName) const { return Find(fEnums, aName); }
  const ContractArray* FindArray(const std::string& aName) const { return Find(fArrays, aName); }
  const ContractException* FindException(const std::string& aName) const { return Find(fExceptions, aName); }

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
  std::vector<ContractService*> fServices;
  std::vector<ContractStruct*> fStructs;
  std::vector<ContractEnum*> fEnums;
  std::vector<ContractArray*> fArrays;
  std::vector<ContractException*> fExceptions;
};

}  // namespace relay
