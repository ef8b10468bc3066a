/*
 * Turns the relay's settings into a TLS handler, which the service object requests while it is
 * being constructed.
 */
#include "contract/RelaySettings.h"

namespace relay {

UpstreamTLS MakeUpstreamTLS(const RelaySettings& settings, SSLContextCache* contexts) {
  UpstreamTLS handler;
  handler.ContextCache = contexts;
  handler.SSLOptions.CertFile = settings.clientCertFile;
  handler.SSLOptions.KeyFile = settings.keyFile;
  handler.SSLOptions.RootCertFile = settings.rootCertFile;
  // Captures a copy of the pass phrase, so the handler doesn't depend on settings staying alive.
  handler.OnGetPassword = [passPhrase = settings.keyPassPhrase](std::string& password) { password = passPhrase; };
  return handler;
}

}  // namespace relay
