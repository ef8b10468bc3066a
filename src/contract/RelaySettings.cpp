#include "contract/RelaySettings.h"

namespace relay {

TIdSSLIOHandlerSocketOpenSSL UpstreamTLS(const TRelaySettings& settings) {
  TIdSSLIOHandlerSocketOpenSSL handler;
  handler.SSLOptions.CertFile = settings.clientCertFile;
  handler.SSLOptions.KeyFile = settings.keyFile;
  handler.SSLOptions.RootCertFile = settings.rootCertFile;
  handler.OnGetPassword = [passPhrase = settings.keyPassPhrase](std::string& password) { password = passPhrase; };
  return handler;
}

}  // namespace relay
