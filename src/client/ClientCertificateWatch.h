// The client certificate that calls present, as its file holds it now. Each call checks the
// certificate of the very TLS context it will connect with, so the hospital code a call was checked
// against and the certificate an insurer sees can never differ, whatever happens to the file.
#pragma once
#include <chrono>
#include <mutex>
#include <string>

#include "client/UpstreamTLS.h"

namespace relay {

class ClientCertificateWatch {
 public:
  struct ShownCertificate {
    std::string commonName;
    std::chrono::system_clock::time_point notAfter{};
  };

  // aStarted: the certificate the relay was started with.
  explicit ClientCertificateWatch(ShownCertificate aStarted) : fShown(std::move(aStarted)) {}

  // Empty when the handler's context (which it then keeps for the call's connections) presents a
  // certificate of aHospitalCode that is valid today; otherwise why not, in words for the caller.
  // A renewal of the same hospital becomes the certificate shown, and the log says so.
  std::string Refusal(UpstreamTLS& aHandler, const std::string& aHospitalCode);
  ShownCertificate Shown() const;

 private:
  std::string Examine(const SSLContextPtr& aContext, const std::string& aHospitalCode);
  void Refused(const std::string& aReason);

  mutable std::mutex fLock;
  ShownCertificate fShown;
  // The last context found fit, and its certificate's start: the same context needs no new reading.
  SSLContextPtr fAccepted;
  std::chrono::system_clock::time_point fAcceptedNotBefore{};
  std::string fLastRefusal;  // logged once, not for every call it refuses
};

}  // namespace relay
