// The relay service: answers each operation by checking the caller's hospital code against the
// registered one and passing the call unchanged to the same operation upstream.
#pragma once
#include <functional>
#include <string>

#include "client/IdSSLIOHandlerSocketOpenSSL.h"
#include "client/uROIndyHTTPChannel.h"
#include "contract/RelaySettings.h"
#include "contract/IHalcyraService.h"
#include "server/uRORemoteDataModule.h"
#include "soap/uROSOAPMessage.h"

namespace relay {

class THalcyraService;
// Makes the upstream service an object forwards its calls to, once per activation; without one
// the object calls the upstream servers through its own channel, message and TLS settings.
using TUpstreamFactory = std::function<IHalcyraServicePtr(THalcyraService& aService)>;

class THalcyraService : public TRORemoteDataModule, public IHalcyraService {
 public:
  // aConfig: the configuration the object relays its one call with.
  explicit THalcyraService(TRelayConfigPtr aConfig, TUpstreamFactory anUpstreamFactory = {});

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
  void RORemoteDataModuleCreate();
  void RORemoteDataModuleActivate(const TGUID& aClientID, IROMessage* aMessage);
  void RORemoteDataModuleDeactivate(const TGUID& aClientID);
  // Raise HalcyraException while no code is registered, or unless the code is exactly it.
  void CheckRegistered() const;
  void CheckHospitalCode(const std::string& pHospitalCode);
  // Raise HalcyraException unless the certificate the call will present is the registered
  // hospital's and valid today; no server is tried then, so none is put to rest for it.
  void CheckClientCertificate();
  IHalcyraService& Upstream() const;

  const TRelayConfigPtr fConfig;

  // The upstream components, made afresh for every call; declared before the proxy so they
  // outlive it.
  TIdSSLIOHandlerSocketOpenSSL IdSSLIOHandlerSocketOpenSSL;
  TROSOAPMessage ROSOAPMessage;
  TROIndyHTTPChannel ROIndyHTTPChannel{"ROIndyHTTPChannel"};
  TUpstreamFactory fUpstreamFactory;
  IHalcyraServicePtr QovixService;  // set only while activated
};

}  // namespace relay
