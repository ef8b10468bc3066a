#include "core/SettingsFile.h"

namespace relay {
namespace {
constexpr const char* kCertificates = "CERTIFICATES";
constexpr const char* kServers = "SERVERS";
constexpr const char* kListener = "LISTENER";
constexpr const char* kUpstream = "UPSTREAM";
}  // namespace

TSettingsFile::TSettingsFile(const std::string& folder) : TSettingsFile(folder, folder + "ProxyServer.ini") {}

TSettingsFile::TSettingsFile(const std::string& folder, const std::string& fileName) : fFolder(folder), fIni(fileName) {}

TStoredSettings TSettingsFile::Load() const {
  TStoredSettings settings;
  settings.clientCertFile = fIni.ReadString(kCertificates, "CLIENT", fFolder + "Cert/kovahospitalcert.pem");
  settings.keyFile = fIni.ReadString(kCertificates, "KEY", fFolder + "Cert/kovahospitalkey.pem");
  settings.rootCertFile = fIni.ReadString(kCertificates, "ROOT", fFolder + "Cert/publicrootca.pem");
  // Hand-edited keys are not interpreted: the list is every value in file order.
  for (auto& entry : fIni.ReadSectionEntries(kServers)) settings.servers.push_back(std::move(entry.second));
  settings.allowedSources = fIni.ReadValue(kListener, "ALLOW");
  settings.sessionReuse = fIni.ReadString(kUpstream, "SESSIONREUSE", "");
  return settings;
}

void TSettingsFile::Save(const TStoredSettings& settings) {
  fIni.WriteString(kCertificates, "CLIENT", settings.clientCertFile);
  fIni.WriteString(kCertificates, "KEY", settings.keyFile);
  fIni.WriteString(kCertificates, "ROOT", settings.rootCertFile);
  for (std::size_t i = 0; i < settings.servers.size(); ++i) {
    fIni.WriteString(kServers, std::to_string(i), settings.servers[i]);
  }
}

}  // namespace relay
