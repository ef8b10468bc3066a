#include "contract/RelaySettings.h"

namespace relay {

UpstreamTLS MakeUpstreamTLS(const RelaySettings& settings) {
  UpstreamTLS handler;
  handler.SSLOptions.CertFile = settings.clientCertFile;
  handler.SSLOptions.KeyFile = settings.keyFile;
  handler.SSLOptions.RootCertFile = settings.rootCertFile;
  handler.OnGetPassword = [passPhrase = settings.keyPassPhrase](std::string& password) { password = passPhrase; };
  return handler;
}

}  // namespace relay
