// The server side of HalcyraService: the invoker that turns a request message into a call on a
// relay service object, and the class factory that makes one such object per call.
#pragma once
#include "contract/HalcyraService_Impl.h"
#include "server/Invoker.h"

namespace relay {

class HalcyraServiceInvoker : public Invoker {  // THalcyraService_Invoker
 public:
  HalcyraServiceInvoker();

 private:
  static void Invoke_GetServerDateTime(ServiceRoot& anInstance, CallMessage& aMessage, Transport* aTransport);
  static void Invoke_isClaimEligible(ServiceRoot& anInstance, CallMessage& aMessage, Transport* aTransport);
  static void Invoke_QovixUpload(ServiceRoot& anInstance, CallMessage& aMessage, Transport* aTransport);
  static void Invoke_GetUploadedClaimsMap(ServiceRoot& anInstance, CallMessage& aMessage, Transport* aTransport);
  static void Invoke_QovixFileCheck(ServiceRoot& anInstance, CallMessage& aMessage, Transport* aTransport);
};

// A class factory for "HalcyraService": each object relays with the configuration aConfig hands
// out when the object is made, and gets its upstream from anUpstreamFactory (empty: the default
// upstream of HalcyraService). The library's types are registered with the factory, so no call
// can meet an unregistered one.
ServiceFactoryPtr CreateHalcyraServiceClassFactory(RelayConfigSource aConfig,
                                                    UpstreamFactory anUpstreamFactory = {});

}  // namespace relay
