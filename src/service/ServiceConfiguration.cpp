#include "service/ServiceConfiguration.h"

#include <cstdlib>
#include <filesystem>

#include "app/ApplicationInfo.h"
#include "app/CertificateIdentity.h"
#include "app/SettingsFile.h"
#include "client/IdSSLIOHandlerSocketOpenSSL.h"
#include "service/PassPhrase.h"

namespace relay {
namespace {

TSettingsFile SettingsFileFor(const TServiceOptions& options, const std::string& executablePath) {
  if (options.settingsFile.empty()) return TSettingsFile(ExecutableFolder(executablePath));
  const std::filesystem::path file = std::filesystem::absolute(options.settingsFile);
  return TSettingsFile(file.parent_path().string() + "/", file.string());
}

TIdSSLIOHandlerSocketOpenSSL UpstreamTLS(const TRelaySettings& settings, std::string passPhrase) {
  TIdSSLIOHandlerSocketOpenSSL handler;
  handler.SSLOptions.CertFile = settings.clientCertFile;
  handler.SSLOptions.KeyFile = settings.keyFile;
  handler.SSLOptions.RootCertFile = settings.rootCertFile;
  handler.OnGetPassword = [passPhrase = std::move(passPhrase)](std::string& password) { password = passPhrase; };
  return handler;
}

}  // namespace

TServiceConfiguration LoadServiceConfiguration(const TServiceOptions& options, const std::string& executablePath) {
  const TStoredSettings stored = SettingsFileFor(options, executablePath).Load();
  TServiceConfiguration configuration;
  configuration.settings = {stored.servers, stored.clientCertFile, stored.keyFile,
                            ServicePassPhrase(options.passPhraseFile, std::getenv("CREDENTIALS_DIRECTORY")),
                            stored.rootCertFile};
  TElX509Certificate certificate;
  certificate.LoadFromStreamPEM(LoadFileToMemory(stored.clientCertFile), configuration.settings.keyPassPhrase);
  configuration.commonName = certificate.SubjectName().CommonName;
  configuration.hospitalCode = HospitalCodeFromCommonName(configuration.commonName);
  // Built as a call builds it, so a wrong pass phrase or an unreadable file stops the start, and
  // the context is kept for the first call.
  UpstreamTLS(configuration.settings, configuration.settings.keyPassPhrase).Context();
  return configuration;
}

void ApplyServiceConfiguration(const TServiceConfiguration& configuration) {
  RelayState().SetRelaySettings(configuration.settings);
  RelayState().SetRegisteredHospitalCode(configuration.hospitalCode);
}

bool UpstreamTLSUsable() {
  const TRelaySettings settings = RelayState().RelaySettings();
  try {
    return UpstreamTLS(settings, settings.keyPassPhrase).Context() != nullptr;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace relay
