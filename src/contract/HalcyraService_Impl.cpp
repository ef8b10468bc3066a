#include "contract/HalcyraService_Impl.h"

#include "contract/HalcyraLibrary_Intf.h"
#include "contract/HalcyraService_Proxy.h"
#include "contract/RelaySettings.h"
#include "log/CallScope.h"
#include "platform/Exceptions.h"
#include "platform/StringUtils.h"

namespace relay {
namespace {

const char* const kNotRegistered =
    "No hospital code is registered: the relay refuses every call until it is started with a client certificate "
    "whose common name begins with the hospital code";
const char* const kUploadOutcomeUnknown =
    "The upload's outcome is unknown: %s received it but gave no answer that says what became of it (%s). It was "
    "not sent to another server; check with QovixFileCheck or GetUploadedClaimsMap whether the insurer has it "
    "before sending it again";

}  // namespace

THalcyraService::THalcyraService(TRelayConfigPtr aConfig, TUpstreamFactory anUpstreamFactory)
    : fConfig(std::move(aConfig)), fUpstreamFactory(std::move(anUpstreamFactory)) {
  ROSOAPMessage.SetName("ROSOAPMessage");
  ROSOAPMessage.SetSerializationOptions(kRelaySerializationOptions);
  ROIndyHTTPChannel.IndyClient().IOHandler = &IdSSLIOHandlerSocketOpenSSL;
  ROIndyHTTPChannel.Rests = &ServerRests();
  RORemoteDataModuleCreate();
  OnActivate = [this](const TGUID& aClientID, IROMessage* aMessage) { RORemoteDataModuleActivate(aClientID, aMessage); };
  OnDeactivate = [this](const TGUID& aClientID) { RORemoteDataModuleDeactivate(aClientID); };
}

void THalcyraService::RORemoteDataModuleCreate() {
  const TRelaySettings& settings = fConfig->settings;
  IdSSLIOHandlerSocketOpenSSL = UpstreamTLS(settings);
  ROIndyHTTPChannel.IndyClient().Sessions = fConfig->sessions.get();
  TROServerLocatorCollection& locators = ROIndyHTTPChannel.ServerLocators();
  locators.Clear();
  // Blank lines stay as locators without a host, which the channel passes over.
  for (const std::string& line : settings.servers) locators.Add().SetUrl(line);
}

void THalcyraService::RORemoteDataModuleActivate(const TGUID&, IROMessage*) {
  QovixService = fUpstreamFactory ? fUpstreamFactory(*this) : CoHalcyraService::Create(ROSOAPMessage, ROIndyHTTPChannel);
}

void THalcyraService::RORemoteDataModuleDeactivate(const TGUID&) { QovixService.reset(); }

// A relay without a registered code would otherwise pass every call that carries no code.
void THalcyraService::CheckRegistered() const {
  if (!fConfig->registeredHospitalCode.empty()) return;
  RefuseCall("no hospital code is registered");
  throw HalcyraException(kNotRegistered, 0, kNotRegistered);
}

void THalcyraService::CheckHospitalCode(const std::string& pHospitalCode) const {
  if (CallRecord* call = CurrentCall()) call->hospitalCode = pHospitalCode;
  CheckRegistered();
  // Exact: letter case counts and nothing is trimmed, so a near miss never passes.
  if (pHospitalCode != fConfig->registeredHospitalCode) {
    RefuseCall("hospital code is not the registered one");
    throw HalcyraException("Unauthorized use of certificate", 0, "Unauthorized use of certificate");
  }
}

IHalcyraService& THalcyraService::Upstream() const {
  if (!QovixService) throw EROException("No upstream service is configured");
  return *QovixService;
}

std::string THalcyraService::GetServerDateTime() {
  CheckRegistered();
  return Upstream().GetServerDateTime();
}

std::string THalcyraService::isClaimEligible(
    const std::string& pUserName, const std::string& pUserPassword, const std::string& pHospitalCode,
    const std::string& pPIN, const std::string& pMemberLastName, const std::string& pMemberFirstName,
    const std::string& pMemberMiddleName, const std::string& pMemberSuffix, const std::string& pMemberBirthDate,
    const std::string& pMailingAddress, const std::string& pZipCode, const std::string& pPatientIs,
    const std::string& pAdmissionDate, const std::string& pDischargeDate, const std::string& pPatientLastName,
    const std::string& pPatientFirstName, const std::string& pPatientMiddleName, const std::string& pPatientSuffix,
    const std::string& pPatientBirthDate, const std::string& pPatientGender, const std::string& pMembershipType,
    const std::string& pPEN, const std::string& pEmployerName, const std::string& pRVS,
    const std::string& pTotalAmountActual, const std::string& pTotalAmountClaimed, const std::string& pIsFinal) {
  CheckHospitalCode(pHospitalCode);
  // Every upstream failure reaches the caller as the contract's own exception, with its text.
  try {
    return Upstream().isClaimEligible(pUserName, pUserPassword, pHospitalCode, pPIN, pMemberLastName,
                                      pMemberFirstName, pMemberMiddleName, pMemberSuffix, pMemberBirthDate,
                                      pMailingAddress, pZipCode, pPatientIs, pAdmissionDate, pDischargeDate,
                                      pPatientLastName, pPatientFirstName, pPatientMiddleName, pPatientSuffix,
                                      pPatientBirthDate, pPatientGender, pMembershipType, pPEN, pEmployerName, pRVS,
                                      pTotalAmountActual, pTotalAmountClaimed, pIsFinal);
  } catch (const std::exception& error) {
    throw HalcyraException(error.what(), 0, error.what());
  }
}

std::string THalcyraService::QovixUpload(const std::string& pUserName, const std::string& pUserPassword,
                                         const std::string& pHospitalCode, const std::string& pXML) {
  CheckHospitalCode(pHospitalCode);
  // An upload the insurer may have stored must not be stored a second time by another server.
  ROIndyHTTPChannel.FailOverAfterSending = false;
  // Once sent it runs to its end even when its caller hangs up, so that its outcome is logged:
  // cut off, it would be unknown to everyone.
  ROIndyHTTPChannel.IndyClient().CancelWhenCallerHangsUp = false;
  try {
    return Upstream().QovixUpload(pUserName, pUserPassword, pHospitalCode, pXML);
  } catch (const Exception& error) {
    const auto& attempts = ROIndyHTTPChannel.Attempts();
    if (attempts.empty() || !attempts.back().OutcomeUnknown()) throw;
    std::string text = Format(kUploadOutcomeUnknown, attempts.back().url, error.Message());
    throw HalcyraException(text, 0, text);
  }
}

std::string THalcyraService::GetUploadedClaimsMap(const std::string& pUserName, const std::string& pUserPassword,
                                                  const std::string& pHospitalCode,
                                                  const std::string& pReceiptTicketNumber) {
  CheckHospitalCode(pHospitalCode);
  return Upstream().GetUploadedClaimsMap(pUserName, pUserPassword, pHospitalCode, pReceiptTicketNumber);
}

bool THalcyraService::QovixFileCheck(const std::string& pUserName, const std::string& pUserPassword,
                                     const std::string& pHospitalCode, const std::string& pXML) {
  CheckHospitalCode(pHospitalCode);
  return Upstream().QovixFileCheck(pUserName, pUserPassword, pHospitalCode, pXML);
}

}  // namespace relay
