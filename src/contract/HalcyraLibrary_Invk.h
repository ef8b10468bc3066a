// The server side of HalcyraService: the invoker that turns a request message into a call on a
// relay service object, and the class factory that makes one such object per call.
#pragma once
#include "contract/HalcyraService_Impl.h"
#include "server/uROInvoker.h"

namespace relay {

class THalcyraService_Invoker : public TROInvoker {
 public:
  THalcyraService_Invoker();

 private:
  static void Invoke_GetServerDateTime(IROObject& anInstance, IROMessage& aMessage, IROTransport* aTransport);
  static void Invoke_isClaimEligible(IROObject& anInstance, IROMessage& aMessage, IROTransport* aTransport);
  static void Invoke_QovixUpload(IROObject& anInstance, IROMessage& aMessage, IROTransport* aTransport);
  static void Invoke_GetUploadedClaimsMap(IROObject& anInstance, IROMessage& aMessage, IROTransport* aTransport);
  static void Invoke_QovixFileCheck(IROObject& anInstance, IROMessage& aMessage, IROTransport* aTransport);
};

// A class factory for "HalcyraService" whose objects get their upstream from anUpstreamFactory
// (empty: the default upstream of THalcyraService).
IROClassFactoryPtr CreateHalcyraServiceClassFactory(TUpstreamFactory anUpstreamFactory = {});

// Start-up registration of the factory in the process-wide list, and its undoing at program end.
void RegisterHalcyraServiceClassFactory();
void UnregisterHalcyraServiceClassFactory();

}  // namespace relay
