/*
 * Each operation here packs its typed arguments into a list and hands it to the inherited Invoke
 * with the library name and the contract's entry for that operation. The entry supplies the
 * parameter names and the result type, and Invoke fills a local variable through its address,
 * which the operation then returns. Nothing is checked or caught here: the relay service makes its
 * checks before it calls, and exceptions pass through to it.
 */
#include "contract/HalcyraService_Proxy.h"

#include "contract/HalcyraLibrary_Intf.h"

namespace relay {

namespace {

// Built during static initialisation, so no operation may be called from another source file's
// static initialiser, which could run first.
const std::string kLibraryName(LibraryName);

// The contract's entry for an operation: its parameters' names in order, and its result type.
const HalcyraOperation& Operation(std::string_view aName) { return *FindHalcyraOperation(aName); }

}  // namespace

// Each operation sends its values under the contract's parameter names, in the contract's order; its
// entry is looked up once, not on every call.
std::string HalcyraServiceProxy::GetServerDateTime() {
  // Initialised on the first call, which C++ makes safe across threads. The name must match a
  // contract entry, since Operation dereferences what the lookup returns.
  static const HalcyraOperation& operation = Operation("GetServerDateTime");
  std::string result;
  Invoke(kLibraryName, std::string(operation.name), operation.parameters, {}, *operation.resultType, &result);
  return result;
}

std::string HalcyraServiceProxy::isClaimEligible(
    const std::string& pUserName, const std::string& pUserPassword, const std::string& pHospitalCode,
    const std::string& pPIN, const std::string& pMemberLastName, const std::string& pMemberFirstName,
    const std::string& pMemberMiddleName, const std::string& pMemberSuffix, const std::string& pMemberBirthDate,
    const std::string& pMailingAddress, const std::string& pZipCode, const std::string& pPatientIs,
    const std::string& pAdmissionDate, const std::string& pDischargeDate, const std::string& pPatientLastName,
    const std::string& pPatientFirstName, const std::string& pPatientMiddleName, const std::string& pPatientSuffix,
    const std::string& pPatientBirthDate, const std::string& pPatientGender, const std::string& pMembershipType,
    const std::string& pPEN, const std::string& pEmployerName, const std::string& pRVS,
    const std::string& pTotalAmountActual, const std::string& pTotalAmountClaimed, const std::string& pIsFinal) {
  static const HalcyraOperation& operation = Operation("isClaimEligible");
  std::string result;
  // Values are matched to names by position alone, and all 27 are strings, so the compiler can't
  // notice a swap: the third value, pHospitalCode, goes out under the entry's third name.
  Invoke(kLibraryName, std::string(operation.name), operation.parameters,
         {pUserName, pUserPassword, pHospitalCode, pPIN, pMemberLastName, pMemberFirstName, pMemberMiddleName,
          pMemberSuffix, pMemberBirthDate, pMailingAddress, pZipCode, pPatientIs, pAdmissionDate, pDischargeDate,
          pPatientLastName, pPatientFirstName, pPatientMiddleName, pPatientSuffix, pPatientBirthDate, pPatientGender,
          pMembershipType, pPEN, pEmployerName, pRVS, pTotalAmountActual, pTotalAmountClaimed, pIsFinal},
         *operation.resultType, &result);
  return result;
}

std::string HalcyraServiceProxy::QovixUpload(const std::string& pUserName, const std::string& pUserPassword,
                                               const std::string& pHospitalCode, const std::string& pXML) {
  static const HalcyraOperation& operation = Operation("QovixUpload");
  // Stays empty if the reply brings no Result, which is why the relay service inspects the reply
  // message before it passes the receipt on.
  std::string result;
  Invoke(kLibraryName, std::string(operation.name), operation.parameters,
         {pUserName, pUserPassword, pHospitalCode, pXML}, *operation.resultType, &result);
  return result;
}

std::string HalcyraServiceProxy::GetUploadedClaimsMap(const std::string& pUserName,
                                                        const std::string& pUserPassword,
                                                        const std::string& pHospitalCode,
                                                        const std::string& pReceiptTicketNumber) {
  static const HalcyraOperation& operation = Operation("GetUploadedClaimsMap");
  std::string result;
  Invoke(kLibraryName, std::string(operation.name), operation.parameters,
         {pUserName, pUserPassword, pHospitalCode, pReceiptTicketNumber}, *operation.resultType, &result);
  return result;
}

bool HalcyraServiceProxy::QovixFileCheck(const std::string& pUserName, const std::string& pUserPassword,
                                           const std::string& pHospitalCode, const std::string& pXML) {
  static const HalcyraOperation& operation = Operation("QovixFileCheck");
  // The one result that is not a string: the variable's type must agree with the entry's
  // resultType. It starts as false, so it never holds an indeterminate value.
  bool result = false;
  Invoke(kLibraryName, std::string(operation.name), operation.parameters,
         {pUserName, pUserPassword, pHospitalCode, pXML}, *operation.resultType, &result);
  return result;
}

// The shared pointer owns the proxy but not the message or channel. The proxy works on the
// caller's own channel, so what QovixUpload switches off there after activation still applies to
// its call.
IHalcyraServicePtr CoHalcyraService::Create(CallMessage& aMessage, UpstreamChannel& aTransportChannel) {
  return std::make_shared<HalcyraServiceProxy>(aMessage, aTransportChannel);
}

}  // namespace relay
