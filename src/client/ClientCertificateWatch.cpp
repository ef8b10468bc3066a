/*
 * Decides for each call whether the certificate in its TLS context may be used, and remembers the
 * outcome. A context already accepted passes on its dates alone; a new one has its hospital code
 * and validity read from the certificate. Acceptance updates what Shown returns, while a refusal
 * leaves it as it was. One lock guards this state across calls.
 */
#include "client/ClientCertificateWatch.h"

#include "client/CertificateDates.h"
#include "client/CertificateNames.h"
#include "log/LogLine.h"
#include "log/RelayLog.h"
#include "platform/Exceptions.h"
#include "platform/StringUtils.h"

namespace relay {

std::string ClientCertificateWatch::Refusal(UpstreamTLS& aHandler,
                                             const std::string& aHospitalCode) {
  SSLContextPtr context;
  try {
    // Fetched before fLock is taken, so a slow fetch holds up neither Shown nor other calls.
    context = aHandler.Context();
  } catch (const Exception& error) {
    std::lock_guard lock(fLock);
    Refused(Format("The client certificate or its key cannot be used now (%s); put readable files in place or reload",
                   error.Message()));
    return fLastRefusal;
  }
  std::lock_guard lock(fLock);
  return Examine(context, aHospitalCode);
}

ClientCertificateWatch::ShownCertificate ClientCertificateWatch::Shown() const {
  std::lock_guard lock(fLock);
  return fShown;
}

std::string ClientCertificateWatch::Examine(const SSLContextPtr& aContext, const std::string& aHospitalCode) {
  const auto now = std::chrono::system_clock::now();
  // fShown.notAfter is the end of the accepted certificate, since acceptance below brings fShown
  // in line with it. The end itself counts as expired.
  if (aContext == fAccepted && fAcceptedNotBefore <= now && now < fShown.notAfter) return {};
  const X509* certificate = SSL_CTX_get0_certificate(aContext.get());
  if (!certificate) {
    Refused("The client certificate file holds no certificate now; put the hospital's certificate in place");
    return fLastRefusal;
  }
  const std::string commonName = SubjectCommonName(certificate);
  const auto notBefore = NotBefore(certificate), notAfter = NotAfter(certificate);
  if (HospitalCodeFromCommonName(commonName) != aHospitalCode)
    Refused(Format("The client certificate file now names %s; reload to use it", commonName));
  else if (now >= notAfter)
    Refused(Format("The client certificate file now holds a certificate that expired on %s", DateText(notAfter)));
  else if (now < notBefore)
    Refused(Format("The client certificate file now holds a certificate not valid before %s", DateText(notBefore)));
  else
    fLastRefusal.clear();
  // Refused leaves its reason here even when it skips the log, so any text now means a check above
  // failed; only the last branch clears it.
  if (!fLastRefusal.empty()) return fLastRefusal;

  if (commonName != fShown.commonName || notAfter != fShown.notAfter) {
    LogNotice(LogLine("certificate-changed")
                  .Add("certificate", "client")
                  .Add("subject", commonName)
                  .Add("old-not-after", DateText(fShown.notAfter))
                  .Add("new-not-after", DateText(notAfter)));
    fShown = {commonName, notAfter};
  }
  fAccepted = aContext;
  fAcceptedNotBefore = notBefore;
  return {};
}

// Call with fLock held. A different reason, or the same one after a full check has passed, is
// logged again.
void ClientCertificateWatch::Refused(const std::string& aReason) {
  if (aReason == fLastRefusal) return;
  fLastRefusal = aReason;
  LogWarning(LogLine("certificate-refused").Add("certificate", "client").Add("why", aReason));
}

}  // namespace relay
