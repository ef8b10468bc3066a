#include "contract/HalcyraService_Proxy.h"

namespace relay {
namespace {
const std::string kLibraryName = "HalcyraLibrary";
}  // namespace

std::string HalcyraServiceProxy::GetServerDateTime() {
  std::string result;
  Invoke(kLibraryName, "GetServerDateTime", {}, TypeInfo_AnsiString, &result);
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
  std::string result;
  Invoke(kLibraryName, "isClaimEligible",
         {{"pUserName", pUserName},
          {"pUserPassword", pUserPassword},
          {"pHospitalCode", pHospitalCode},
          {"pPIN", pPIN},
          {"pMemberLastName", pMemberLastName},
          {"pMemberFirstName", pMemberFirstName},
          {"pMemberMiddleName", pMemberMiddleName},
          {"pMemberSuffix", pMemberSuffix},
          {"pMemberBirthDate", pMemberBirthDate},
          {"pMailingAddress", pMailingAddress},
          {"pZipCode", pZipCode},
          {"pPatientIs", pPatientIs},
          {"pAdmissionDate", pAdmissionDate},
          {"pDischargeDate", pDischargeDate},
          {"pPatientLastName", pPatientLastName},
          {"pPatientFirstName", pPatientFirstName},
          {"pPatientMiddleName", pPatientMiddleName},
          {"pPatientSuffix", pPatientSuffix},
          {"pPatientBirthDate", pPatientBirthDate},
          {"pPatientGender", pPatientGender},
          {"pMembershipType", pMembershipType},
          {"pPEN", pPEN},
          {"pEmployerName", pEmployerName},
          {"pRVS", pRVS},
          {"pTotalAmountActual", pTotalAmountActual},
          {"pTotalAmountClaimed", pTotalAmountClaimed},
          {"pIsFinal", pIsFinal}},
         TypeInfo_AnsiString, &result);
  return result;
}

std::string HalcyraServiceProxy::QovixUpload(const std::string& pUserName, const std::string& pUserPassword,
                                               const std::string& pHospitalCode, const std::string& pXML) {
  std::string result;
  Invoke(kLibraryName, "QovixUpload",
         {{"pUserName", pUserName}, {"pUserPassword", pUserPassword}, {"pHospitalCode", pHospitalCode}, {"pXML", pXML}},
         TypeInfo_AnsiString, &result);
  return result;
}

std::string HalcyraServiceProxy::GetUploadedClaimsMap(const std::string& pUserName,
                                                        const std::string& pUserPassword,
                                                        const std::string& pHospitalCode,
                                                        const std::string& pReceiptTicketNumber) {
  std::string result;
  Invoke(kLibraryName, "GetUploadedClaimsMap",
         {{"pUserName", pUserName},
          {"pUserPassword", pUserPassword},
          {"pHospitalCode", pHospitalCode},
          {"pReceiptTicketNumber", pReceiptTicketNumber}},
         TypeInfo_AnsiString, &result);
  return result;
}

bool HalcyraServiceProxy::QovixFileCheck(const std::string& pUserName, const std::string& pUserPassword,
                                           const std::string& pHospitalCode, const std::string& pXML) {
  bool result = false;
  Invoke(kLibraryName, "QovixFileCheck",
         {{"pUserName", pUserName}, {"pUserPassword", pUserPassword}, {"pHospitalCode", pHospitalCode}, {"pXML", pXML}},
         TypeInfo_Boolean, &result);
  return result;
}

IHalcyraServicePtr CoHalcyraService::Create(CallMessage& aMessage, UpstreamChannel& aTransportChannel) {
  return std::make_shared<HalcyraServiceProxy>(aMessage, aTransportChannel);
}

}  // namespace relay
