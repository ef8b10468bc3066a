// The relay service: answers each operation by checking the caller's hospital code against the
// registered one and passing the call unchanged to the same operation upstream.
#pragma once
#include <functional>
#include <string>

#include "client/UpstreamTLS.h"
#include "client/HTTPUpstreamChannel.h"
#include "contract/RelaySettings.h"
#include "contract/IHalcyraService.h"
#include "server/ServiceObject.h"
#include "soap/SoapMessage.h"

namespace relay {

class HalcyraService;
// Makes the upstream service an object forwards its calls to, once per activation; without one
// the object calls the upstream servers through its own channel, message and TLS settings.
using UpstreamFactory = std::function<IHalcyraServicePtr(HalcyraService& aService)>;

class HalcyraService : public ServiceObject, public IHalcyraService {  // THalcyraService
 public:
  // aConfig: the configuration the object relays its one call with.
  explicit HalcyraService(RelayConfigPtr aConfig, UpstreamFactory anUpstreamFactory = {});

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

 private:
  // Sets the upstream TLS settings and the server list from the configuration.
  void ServiceObjectCreate();  // RORemoteDataModuleCreate
  void ServiceObjectActivate(const Guid& aClientID, CallMessage* aMessage);  // RORemoteDataModuleActivate
  void ServiceObjectDeactivate(const Guid& aClientID);  // RORemoteDataModuleDeactivate
  // Raise HalcyraException while no code is registered, or unless the code is exactly it.
  void CheckRegistered() const;
  void CheckHospitalCode(const std::string& pHospitalCode);
  // Raise HalcyraException unless the certificate the call will present is the registered
  // hospital's and valid today; no server is tried then, so none is put to rest for it.
  void CheckClientCertificate();
  IHalcyraService& Upstream() const;

  const RelayConfigPtr fConfig;

  // The upstream components, made afresh for every call; declared before the proxy so they
  // outlive it.
  UpstreamTLS upstreamTLS;  // IdSSLIOHandlerSocketOpenSSL
  SoapMessage soapMessage;  // ROSOAPMessage
  HTTPUpstreamChannel upstreamChannel{"ROIndyHTTPChannel"};  // ROIndyHTTPChannel
  UpstreamFactory fUpstreamFactory;
  IHalcyraServicePtr QovixService;  // set only while activated
};

}  // namespace relay
