/*
 * Connects incoming messages to the service implementation. The factory produces an invoker, whose
 * constructor maps operation names to static handlers. A handler reads its parameters from the
 * message, calls the service and writes the result back into the same message, so reading has to
 * be finished before the response is initialised. Parameter names and their order come from the
 * contract's operation table, which ties the positional calls here to that table.
 */
#include "contract/HalcyraLibrary_Invk.h"

#include <span>
#include <vector>

#include "contract/HalcyraLibrary_Intf.h"
#include "server/ServiceFactories.h"

namespace relay {

namespace {
// Reads the operation's parameters by name, in the order of the contract.
std::vector<std::string> ReadParameters(CallMessage& aMessage, std::string_view anOperation) {
  // The lookup result is used without a null test, so anOperation must be a name from the
  // contract; the handlers pass literals that are.
  std::span<const std::string_view> names = FindHalcyraOperation(anOperation)->parameters;
  // Sized up front so that each value has a fixed slot for Read to fill.
  std::vector<std::string> values(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) aMessage.Read(std::string(names[i]), TypeInfo_AnsiString, &values[i], 0);
  aMessage.DoneReading();
  return values;
}

// Builds the reply in a fixed order: initialise, write the value, finalise, clear the attributes.
// For QovixUpload the message is named "QovixUploadResponse". aResult is untyped, so it must point
// to a variable of the type that aResultType describes.
void WriteResponse(CallMessage& aMessage, Transport* aTransport, std::string_view anOperation,
                   const TypeInfo& aResultType, const void* aResult) {
  aMessage.InitializeResponse(aTransport, std::string(LibraryName), std::string(HalcyraServiceName),
                              std::string(anOperation).append(ResponseSuffix));
  aMessage.Write(std::string(ResultName), aResultType, aResult, 0);
  aMessage.FinalizeMessage();
  aMessage.ClearAttributes(aTransport);
}

// A reference cast throws std::bad_cast if the instance does not implement the service interface,
// so callers never receive a null.
IHalcyraService& Service(ServiceRoot& anInstance) { return dynamic_cast<IHalcyraService&>(anInstance); }
}  // namespace

// Each name must match the contract's spelling, since the handlers look up their parameters under
// the same text.
HalcyraServiceInvoker::HalcyraServiceInvoker() {
  RegisterHandler("GetServerDateTime", &Invoke_GetServerDateTime);
  RegisterHandler("isClaimEligible", &Invoke_isClaimEligible);
  RegisterHandler("QovixUpload", &Invoke_QovixUpload);
  RegisterHandler("GetUploadedClaimsMap", &Invoke_GetUploadedClaimsMap);
  RegisterHandler("QovixFileCheck", &Invoke_QovixFileCheck);
}

void HalcyraServiceInvoker::Invoke_GetServerDateTime(ServiceRoot& anInstance, CallMessage& aMessage,
                                                       Transport* aTransport) {
  // This operation has no parameters, so nothing is read from the message.
  std::string result = Service(anInstance).GetServerDateTime();
  WriteResponse(aMessage, aTransport, "GetServerDateTime", TypeInfo_AnsiString, &result);
}

void HalcyraServiceInvoker::Invoke_isClaimEligible(ServiceRoot& anInstance, CallMessage& aMessage,
                                                     Transport* aTransport) {
  // Positions follow the contract table: p[0] is pUserName, p[11] is pPatientIs and p[26] is
  // pIsFinal.
  auto p = ReadParameters(aMessage, "isClaimEligible");
  std::string result = Service(anInstance).isClaimEligible(
      p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10], p[11], p[12], p[13], p[14], p[15], p[16],
      p[17], p[18], p[19], p[20], p[21], p[22], p[23], p[24], p[25], p[26]);
  WriteResponse(aMessage, aTransport, "isClaimEligible", TypeInfo_AnsiString, &result);
}

void HalcyraServiceInvoker::Invoke_QovixUpload(ServiceRoot& anInstance, CallMessage& aMessage,
                                                 Transport* aTransport) {
  auto p = ReadParameters(aMessage, "QovixUpload");
  std::string result = Service(anInstance).QovixUpload(p[0], p[1], p[2], p[3]);
  WriteResponse(aMessage, aTransport, "QovixUpload", TypeInfo_AnsiString, &result);
}

void HalcyraServiceInvoker::Invoke_GetUploadedClaimsMap(ServiceRoot& anInstance, CallMessage& aMessage,
                                                          Transport* aTransport) {
  auto p = ReadParameters(aMessage, "GetUploadedClaimsMap");
  std::string result = Service(anInstance).GetUploadedClaimsMap(p[0], p[1], p[2], p[3]);
  WriteResponse(aMessage, aTransport, "GetUploadedClaimsMap", TypeInfo_AnsiString, &result);
}

void HalcyraServiceInvoker::Invoke_QovixFileCheck(ServiceRoot& anInstance, CallMessage& aMessage,
                                                    Transport* aTransport) {
  auto p = ReadParameters(aMessage, "QovixFileCheck");
  // The result is a bool, so the response is written with TypeInfo_Boolean.
  bool result = Service(anInstance).QovixFileCheck(p[0], p[1], p[2], p[3]);
  WriteResponse(aMessage, aTransport, "QovixFileCheck", TypeInfo_Boolean, &result);
}

// Registers the contract's types before the factory exists, so they are known before it can create
// a service.
ServiceFactoryPtr CreateHalcyraServiceClassFactory(RelayConfigSource aConfig, UpstreamFactory anUpstreamFactory) {
  RegisterHalcyraLibraryTypes();
  return std::make_shared<ServiceObjectFactory>(
      std::string(HalcyraServiceName),
      [config = std::move(aConfig), upstream = std::move(anUpstreamFactory)]() -> ServiceRootPtr {
        // The configuration source is called for every new service object, so each one gets the
        // settings current at its creation, while the upstream factory is the one captured here.
        return std::make_shared<HalcyraService>(config(), upstream);
      },
      [] { return std::make_unique<HalcyraServiceInvoker>(); });
}

}  // namespace relay
