/*
 * Turns one SOAP request body into one HTTP reply. Answer parses the envelope, looks the operation
 * up in the contract and reads its parameters; the user name then selects a failure or the normal
 * result. The same SoapMessage is read and then rewritten as response or fault, so the parameters
 * must be copied out before Respond or Fault starts. Everything lives in locals, so concurrent
 * calls share nothing here.
 */
#include "SandboxInsurer.h"

#include <chrono>
#include <map>
#include <thread>

#include "contract/HalcyraLibrary_Intf.h"
#include "platform/StringUtils.h"
#include "soap/SoapMessage.h"

namespace sandbox {
using namespace relay;

namespace {
constexpr const char* kPlainFault =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>"
    "<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode><faultstring>Sandbox plain fault</faultstring>"
    "</SOAP-ENV:Fault></SOAP-ENV:Body></SOAP-ENV:Envelope>";

using Params = std::map<std::string, std::string>;

Params ReadParams(SoapMessage& message, const HalcyraOperation& operation) {
  Params params;
  // The contract's parameter list drives the reading. Each lookup creates the map entry, and Read
  // fills it in place through the pointer.
  for (std::string_view name : operation.parameters)
    message.Read(std::string(name), TypeInfo_AnsiString, &params[std::string(name)], 0);
  return params;
}

// The operation's result: deterministic, and made from the call's own parameters so a caller can
// tell its answer from anybody else's.
void WriteResult(SoapMessage& message, const std::string& operation, Params& p) {
  // The one Boolean result is written with its own type and returns before the string results.
  // Only the first character counts: "<a/>" gives true, " <a/>" and an empty text give false.
  if (operation == "QovixFileCheck") {
    bool wellFormed = !p["pXML"].empty() && p["pXML"].front() == '<';
    message.Write("Result", TypeInfo_Boolean, &wellFormed, 0);
    return;
  }
  std::string result;
  if (operation == "GetServerDateTime")
    result = "12/16/2026 10:30:00 AM";
  else if (operation == "isClaimEligible")
    result = "ELIGIBLE PIN=" + p["pPIN"] + " PATIENT=" + p["pPatientLastName"] + " RVS=" + p["pRVS"];
  else if (operation == "QovixUpload")
    result = "RECEIPT " + p["pHospitalCode"] + "-" + p["pUserName"] + " (" + std::to_string(p["pXML"].size()) +
             " bytes)";
  else
    result = "<CLAIMS TICKET=\"" + p["pReceiptTicketNumber"] + "\" HOSPITAL=\"" + p["pHospitalCode"] + "\"/>";
  message.Write("Result", TypeInfo_AnsiString, &result, 0);
}

std::string Respond(SoapMessage& message, const std::string& operation, Params& params) {
  // The steps depend on their order: the response is opened, the result written, the envelope
  // finalized, and only then are the bytes taken.
  message.InitializeResponse(nullptr, "HalcyraLibrary", "HalcyraService", operation + "Response");
  WriteResult(message, operation, params);
  message.FinalizeMessage();
  ByteStream out;
  message.WriteToStream(out);
  return out.TakeBytes();
}

std::string Fault(SoapMessage& message, const Exception& error) {
  message.InitializeException(nullptr, "", message.GetInterfaceName(), message.GetMessageName());
  ByteStream out;
  message.WriteException(out, error);
  return out.TakeBytes();
}
}  // namespace

Reply Answer(const Request& request) {
  SoapMessage message;
  message.SetSerializationOptions(kRelaySerializationOptions);
  message.SetServerTargetNamespace("http://tempuri.org/");
  Reply reply;
  try {
    ByteStream in(request.body);
    message.ReadFromStream(in);
    const std::string operation = message.GetMessageName();
    const HalcyraOperation* known = FindHalcyraOperation(operation);
    if (!known) throw EROException(Format("Unknown method %s for interface %s", operation, "HalcyraService"));
    Params params = ReadParams(message, *known);
    // GetServerDateTime has no parameters, so this lookup adds an empty user name, which matches
    // no case below and gets the normal answer.
    const std::string& user = params["pUserName"];
    if (StartsText("fault:", user)) {
      // Six characters skip "fault:", so "fault:42" gives the text "Sandbox fault 42" and code 42;
      // without digits atoi gives code 0. The catch below turns the exception into a status 500
      // reply.
      const std::string text = "Sandbox fault " + user.substr(6);
      throw HalcyraException(text, std::atoi(user.c_str() + 6), text);
    }
    // These replies bypass the SOAP writer. Members not named keep their defaults, so "garbage"
    // goes out with status 200.
    if (user == "soapfault") return {.status = 500, .body = kPlainFault};
    if (StartsText("status:", user)) return {.status = std::atoi(user.c_str() + 7), .contentType = "text/plain", .body = "sandbox status"};
    if (user == "garbage") return {.contentType = "text/plain", .body = "this is not XML"};
    if (user == "stall") return {.kind = Reply::Kind::Stall, .body = ""};
    // Only the calling thread sleeps, then the normal answer follows: "slow:250" waits 250 ms.
    if (StartsText("slow:", user)) std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(user.c_str() + 5)));
    reply.body = Respond(message, operation, params);
  } catch (const Exception& error) {
    reply.status = 500;
    reply.body = Fault(message, error);
  }
  return reply;
}

}  // namespace sandbox
