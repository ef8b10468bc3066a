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

HalcyraService::HalcyraService(RelayConfigPtr aConfig, UpstreamFactory anUpstreamFactory)
    : fConfig(std::move(aConfig)), fUpstreamFactory(std::move(anUpstreamFactory)) {
  soapMessage.SetName("ROSOAPMessage");
  soapMessage.SetSerializationOptions(kRelaySerializationOptions);
  upstreamChannel.Client().TLSSettings = &upstreamTLS;
  ServiceObjectCreate();
  OnActivate = [this](const Guid& aClientID, CallMessage* aMessage) { ServiceObjectActivate(aClientID, aMessage); };
  OnDeactivate = [this](const Guid& aClientID) { ServiceObjectDeactivate(aClientID); };
}

void HalcyraService::ServiceObjectCreate() {
  const RelaySettings& settings = fConfig->settings;
  upstreamTLS = MakeUpstreamTLS(settings, fConfig->contexts.get());
  upstreamChannel.Rests = fConfig->rests.get();
  upstreamChannel.Client().Sessions = fConfig->sessions.get();
  upstreamChannel.Client().Names = fConfig->names.get();
  upstreamChannel.Client().SetTimeouts(fConfig->timeouts);
  ServerLocatorList& locators = upstreamChannel.ServerLocators();
  locators.Clear();
  // Blank lines stay as locators without a host, which the channel passes over.
  for (const std::string& line : settings.servers) locators.Add().SetUrl(line);
}

void HalcyraService::ServiceObjectActivate(const Guid&, CallMessage*) {
  QovixService = fUpstreamFactory ? fUpstreamFactory(*this) : CoHalcyraService::Create(soapMessage, upstreamChannel);
}

void HalcyraService::ServiceObjectDeactivate(const Guid&) { QovixService.reset(); }

// A relay without a registered code would otherwise pass every call that carries no code.
void HalcyraService::CheckRegistered() const {
  if (!fConfig->registeredHospitalCode.empty()) return;
  RefuseCall("no hospital code is registered");
  throw HalcyraException(kNotRegistered, 0, kNotRegistered);
}

void HalcyraService::CheckHospitalCode(const std::string& pHospitalCode) {
  if (CallRecord* call = CurrentCall()) call->hospitalCode = pHospitalCode;
  CheckRegistered();
  // Exact: letter case counts and nothing is trimmed, so a near miss never passes.
  if (pHospitalCode != fConfig->registeredHospitalCode) {
    RefuseCall("hospital code is not the registered one");
    throw HalcyraException("Unauthorized use of certificate", 0, "Unauthorized use of certificate");
  }
  CheckClientCertificate();
}

void HalcyraService::CheckClientCertificate() {
  if (!fConfig->certificate) return;
  const std::string refusal = fConfig->certificate->Refusal(upstreamTLS, fConfig->registeredHospitalCode);
  if (refusal.empty()) return;
  RefuseCall("the client certificate file cannot be used now");
  throw HalcyraException(refusal, 0, refusal);
}

IHalcyraService& HalcyraService::Upstream() const {
  if (!QovixService) throw EROException("No upstream service is configured");
  return *QovixService;
}

std::string HalcyraService::GetServerDateTime() {
  CheckRegistered();
  CheckClientCertificate();
  return Upstream().GetServerDateTime();
}

std::string HalcyraService::isClaimEligible(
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

namespace {

// Only the upload's own response with its Result says what became of the claim: any other reply,
// however well formed, would hand the caller an empty receipt.
void CheckUploadAnswer(const SoapMessage& aReply) {
  const XMLNode response = aReply.MessageNode();
  if (response.LocalName() == "QovixUploadResponse")
    for (XMLNode part = response.FirstChild(); part; part = part.NextSibling())
      if (part.IsElement() && SameText(part.LocalName(), "Result")) return;
  throw EROException("the reply is no QovixUploadResponse with a Result");
}

// The last attempt wrote the whole request and read a whole reply, and that reply is no fault:
// whatever then failed was the reading of the server's reply.
bool ReplyUnreadable(const std::vector<UpstreamAttempt>& someAttempts, const SoapMessage& aReply) {
  return !someAttempts.empty() && !someAttempts.back().Failed() && !aReply.FaultNode();
}

// The call's log line shows the reply as broken, not as an answer.
void RecordBrokenReply(const std::string& aReason) {
  CallRecord* call = CurrentCall();
  if (!call || call->attempts.empty() || call->attempts.back().outcome != AttemptOutcome::Answered) return;
  call->attempts.back().outcome = AttemptOutcome::BrokenReply;
  call->attempts.back().reason = aReason;
}

}  // namespace

std::string HalcyraService::QovixUpload(const std::string& pUserName, const std::string& pUserPassword,
                                         const std::string& pHospitalCode, const std::string& pXML) {
  CheckHospitalCode(pHospitalCode);
  // An upload the insurer may have stored must not be stored a second time by another server.
  upstreamChannel.FailOverAfterSending = false;
  // Once sent it runs to its end even when its caller hangs up, so that its outcome is logged:
  // cut off, it would be unknown to everyone.
  upstreamChannel.Client().CancelWhenCallerHangsUp = false;
  const std::vector<UpstreamAttempt>& attempts = upstreamChannel.Attempts();
  try {
    std::string receipt = Upstream().QovixUpload(pUserName, pUserPassword, pHospitalCode, pXML);
    if (!attempts.empty()) CheckUploadAnswer(soapMessage);  // the reply came from a server, through this channel
    return receipt;
  } catch (const Exception& error) {
    // A server that answered 2xx has most likely stored the claim, even when its reply is unreadable.
    const bool unreadable = ReplyUnreadable(attempts, soapMessage);
    if (!unreadable && (attempts.empty() || !attempts.back().OutcomeUnknown())) throw;
    if (unreadable) RecordBrokenReply(error.Message());
    std::string text = Format(kUploadOutcomeUnknown, attempts.back().url, error.Message());
    throw HalcyraException(text, 0, text);
  }
}

std::string HalcyraService::GetUploadedClaimsMap(const std::string& pUserName, const std::string& pUserPassword,
                                                  const std::string& pHospitalCode,
                                                  const std::string& pReceiptTicketNumber) {
  CheckHospitalCode(pHospitalCode);
  return Upstream().GetUploadedClaimsMap(pUserName, pUserPassword, pHospitalCode, pReceiptTicketNumber);
}

bool HalcyraService::QovixFileCheck(const std::string& pUserName, const std::string& pUserPassword,
                                     const std::string& pHospitalCode, const std::string& pXML) {
  CheckHospitalCode(pHospitalCode);
  return Upstream().QovixFileCheck(pUserName, pUserPassword, pHospitalCode, pXML);
}

}  // namespace relay
