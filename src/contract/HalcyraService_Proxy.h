// The upstream client proxy of HalcyraService: each operation becomes one SOAP request to the
// upstream server, and its result (or fault) comes back unchanged.
#pragma once
#include "client/ServiceProxy.h"
#include "contract/IHalcyraService.h"

namespace relay {

class HalcyraServiceProxy : public ServiceProxy, public IHalcyraService {  // THalcyraService_Proxy
 public:
  using ServiceProxy::ServiceProxy;

  std::string GetServerDateTime() override;
  std::string isClaimEligible(
      const std::string& pUserName, const std::string& pUserPassword, const std::string& pHospitalCode,
      const std::string& pPIN, const std::string& pMemberLastName, const std::string& pMemberFirstName,
      const std::string& pMemberMiddleName, const std::string& pMemberSuffix, const std::string& pMemberBirthDate,
      const std::string& pMailingAddress, const std::string& pZipCode, const std::string& pPatientIs,
      const std::string& pAdmissionDate, const std::string& pDischargeDate, const std::string& pPatientLastName,
      const std::string& pPatientFirstName, const std::string& pPatientMiddleName,
      const std::string& pPatientSuffix, const std::string& pPatientBirthDate, const std::string& pPatientGender,
      const std::string& pMembershipType, const std::string& pPEN, const std::string& pEmployerName,
      const std::string& pRVS, const std::string& pTotalAmountActual, const std::string& pTotalAmountClaimed,
      const std::string& pIsFinal) override;
  std::string QovixUpload(const std::string& pUserName, const std::string& pUserPassword,
                          const std::string& pHospitalCode, const std::string& pXML) override;
  std::string GetUploadedClaimsMap(const std::string& pUserName, const std::string& pUserPassword,
                                   const std::string& pHospitalCode, const std::string& pReceiptTicketNumber) override;
  bool QovixFileCheck(const std::string& pUserName, const std::string& pUserPassword,
                      const std::string& pHospitalCode, const std::string& pXML) override;

 protected:
  std::string GetInterfaceName() const override { return "HalcyraService"; }
};

// The only way the program makes an upstream proxy: bound to a message and channel that must
// outlive it (the relay service object owns both and releases the proxy first).
struct CoHalcyraService {
  static IHalcyraServicePtr Create(CallMessage& aMessage, UpstreamChannel& aTransportChannel);
};

}  // namespace relay
