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

// A class factory for "HalcyraService": each object relays with the configuration aConfig hands
// out when the object is made, and gets its upstream from anUpstreamFactory (empty: the default
// upstream of THalcyraService). The library's types are registered with the factory, so no call
// can meet an unregistered one.
IROClassFactoryPtr CreateHalcyraServiceClassFactory(TRelayConfigSource aConfig,
                                                    TUpstreamFactory anUpstreamFactory = {});

}  // namespace relay
