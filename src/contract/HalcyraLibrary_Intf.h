// The HalcyraLibrary contract: its names and identities, the five operations with their
// parameters, the value types, the service exception, and their start-up registration.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/Exceptions.h"
#include "soap/ClassArray.h"
#include "soap/ComplexType.h"

namespace relay {

inline constexpr std::string_view LibraryName = "HalcyraLibrary";
inline constexpr std::string_view LibraryUID = "{FF78584A-6F45-4FA3-B98B-84D277A711B2}";
inline constexpr std::string_view LibraryVersion = "3.0";
inline constexpr std::string_view HalcyraServiceName = "HalcyraService";
inline constexpr std::string_view HalcyraServiceUID = "{59B2F276-7F31-4574-BAAB-1FDA54C87F5C}";
inline constexpr std::string_view HalcyraServiceInterfaceName = "Default";
// The interface "Default" and, with it, IHalcyraService.
inline constexpr std::string_view IHalcyraService_IID = "{91ED18DB-C8E7-43A2-8242-0E710BC45BA2}";
inline constexpr std::string_view HalcyraServiceDocumentation =
    "Service HalcyraService. This service has been automatically generated using the RODL template you can find "
    "in the Templates directory.";
// A response message is the operation's name followed by this; its value travels as "Result".
inline constexpr std::string_view ResponseSuffix = "Response";
inline constexpr std::string_view ResultName = "Result";

// One operation of IHalcyraService: all parameters are in-parameters of type AnsiString.
struct HalcyraOperation {
  std::string_view name;
  std::string_view uid;
  const TypeInfo* resultType;
  std::span<const std::string_view> parameters;
};

// The five operations in interface order.
std::span<const HalcyraOperation> HalcyraServiceOperations();
// By exact name; null when the contract has no such operation.
const HalcyraOperation* FindHalcyraOperation(std::string_view name);

class THalcyraDocument : public ComplexType {
 public:
  static const ClassDescriptor& StaticClassInfo();
  const ClassDescriptor& ClassInfo() const noexcept override { return StaticClassInfo(); }
  void Assign(const ComplexType* iSource) override;
  void ReadComplex(Serializer& ASerializer) override;
  void WriteComplex(Serializer& ASerializer) const override;

  std::string DOCUMENT_CODE;
  std::string DESCRIPTION;
  std::string REMARKS;
};

class THalcyraDocuments : public ClassArray<THalcyraDocument> {
 public:
  static const ClassDescriptor& StaticClassInfo();
  const ClassDescriptor& ClassInfo() const noexcept override { return StaticClassInfo(); }
};

class THalcyraResponse : public ComplexType {
 public:
  static const ClassDescriptor& StaticClassInfo();
  const ClassDescriptor& ClassInfo() const noexcept override { return StaticClassInfo(); }
  // Copies every field; the documents are copied item by item, never shared.
  void Assign(const ComplexType* iSource) override;
  void ReadComplex(Serializer& ASerializer) override;
  void WriteComplex(Serializer& ASerializer) const override;

  // The response owns its documents; a response that has none gets an empty array here.
  THalcyraDocuments* KOVA_DOCUMENTS();
  const THalcyraDocuments* KOVA_DOCUMENTS() const noexcept { return fKOVA_DOCUMENTS.get(); }
  void SetKOVA_DOCUMENTS(std::unique_ptr<THalcyraDocuments> value) { fKOVA_DOCUMENTS = std::move(value); }

  std::string RESPONSE_ID;
  bool ISOK = false;
  std::string TRACKING_NUMBER;
  std::int32_t BALANCE_DAYS = 0;
  DateTime ASOFDATE = 0;
  std::string PIN;
  std::string MEMBERSHIP_TYPE;
  std::string MEM_LASTNAME;
  std::string MEM_FIRSTNAME;
  std::string MEM_MIDDLENAME;
  std::string MEM_SUFFIX;
  DateTime MEM_BIRTHDATE = 0;
  std::string PEN;
  std::string EMPLOYER_NAME;
  std::string PATIENTIS;
  std::string PAT_LASTNAME;
  std::string PAT_FIRSTNAME;
  std::string PAT_MIDDLENAME;
  std::string PAT_SUFFIX;
  DateTime PAT_BIRTHDATE = 0;
  DateTime DATE_ADMISSION = 0;
  DateTime DATE_DISCHARGE = 0;
  std::string MAILING_ADDRESS;
  std::string ZIPCODE;
  std::string PAT_GENDER;
  Currency BILL_AMOUNT = 0;
  Currency CLAIM_AMOUNT = 0;

 private:
  std::unique_ptr<THalcyraDocuments> fKOVA_DOCUMENTS;
};

// The contract's exception; its CODE and MESSAGE travel in a fault's detail.
class HalcyraException : public EROException {
  RELAY_EXCEPTION_CLASS_BODY(HalcyraException, EROException)
  HalcyraException(std::string message, std::int32_t aCODE, std::string aMESSAGE)
      : EROException(std::move(message)), fCODE(aCODE), fMESSAGE(std::move(aMESSAGE)) {}

  std::int32_t CODE() const noexcept { return fCODE; }
  void SetCODE(std::int32_t value) noexcept { fCODE = value; }
  const std::string& MESSAGE() const noexcept { return fMESSAGE; }
  void SetMESSAGE(std::string value) { fMESSAGE = std::move(value); }

  void ReadException(Serializer& ASerializer) override;
  void WriteException(Serializer& ASerializer) const override;

 private:
  std::int32_t fCODE = 0;
  std::string fMESSAGE;
};

// Start-up registration of the three value type classes and of HalcyraException (the latter
// after the framework's own exception classes); the unregistration undoes it in reverse.
void RegisterHalcyraLibraryTypes();
void UnregisterHalcyraLibraryTypes();

}  // namespace relay
