// The contract's service interface, implemented by the relay service and by the upstream proxy.
#pragma once
#include <memory>
#include <string>

namespace relay {

// Gives both sides of the relay the same five operations: HalcyraService answers them for callers
// and forwards each one through an IHalcyraServicePtr, which holds the SOAP proxy or whatever an
// UpstreamFactory made. Checks on the hospital code belong to the relay service, not to this
// interface or the proxy. Dates and amounts travel as strings, so no layer reformats them. A new
// operation needs an override in both classes and an entry in the contract.
class IHalcyraService {
 public:
  virtual ~IHalcyraService() = default;
  virtual std::string GetServerDateTime() = 0;
  virtual std::string isClaimEligible(
      const std::string& pUserName, const std::string& pUserPassword, const std::string& pHospitalCode,
      const std::string& pPIN, const std::string& pMemberLastName, const std::string& pMemberFirstName,
      const std::string& pMemberMiddleName, const std::string& pMemberSuffix, const std::string& pMemberBirthDate,
      const std::string& pMailingAddress, const std::string& pZipCode, const std::string& pPatientIs,
      const std::string& pAdmissionDate, const std::string& pDischargeDate, const std::string& pPatientLastName,
      const std::string& pPatientFirstName, const std::string& pPatientMiddleName,
      const std::string& pPatientSuffix, const std::string& pPatientBirthDate, const std::string& pPatientGender,
      const std::string& pMembershipType, const std::string& pPEN, const std::string& pEmployerName,
      const std::string& pRVS, const std::string& pTotalAmountActual, const std::string& pTotalAmountClaimed,
      const std::string& pIsFinal) = 0;
  // Not to be repeated blindly: the relay service raises HalcyraException when a sent upload's
  // outcome is unknown, and the claim may already be stored.
  virtual std::string QovixUpload(const std::string& pUserName, const std::string& pUserPassword,
                                  const std::string& pHospitalCode, const std::string& pXML) = 0;
  virtual std::string GetUploadedClaimsMap(const std::string& pUserName, const std::string& pUserPassword,
                                           const std::string& pHospitalCode,
                                           const std::string& pReceiptTicketNumber) = 0;
  virtual bool QovixFileCheck(const std::string& pUserName, const std::string& pUserPassword,
                              const std::string& pHospitalCode, const std::string& pXML) = 0;
};

using IHalcyraServicePtr = std::shared_ptr<IHalcyraService>;

}  // namespace relay
