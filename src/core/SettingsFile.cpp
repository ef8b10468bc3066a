#include "core/SettingsFile.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "platform/Files.h"

namespace relay {
namespace {
constexpr const char* kCertificates = "CERTIFICATES";
constexpr const char* kServers = "SERVERS";
constexpr const char* kListener = "LISTENER";
constexpr const char* kUpstream = "UPSTREAM";

// Checked before the reader opens the file: a FIFO would hold the open until someone writes to it.
void RefuseNonRegularFile(const std::string& fileName) {
  const std::string kind = NonRegularFileKind(fileName);
  if (!kind.empty())
    throw ESettingsFileError("The settings file " + fileName + " is " + kind + ", not a regular file.");
}

// The reader takes a file it cannot read for an empty one; a missing file alone means the defaults.
void RefuseUnreadableFile(const std::string& fileName) {
  errno = 0;
  if (std::ifstream(PathFromUtf8(fileName), std::ios::binary) || errno == ENOENT) return;
  throw ESettingsFileError("Cannot read the settings file " + fileName + ": " + std::strerror(errno ? errno : EIO));
}
}  // namespace

SettingsFile::SettingsFile(const std::string& folder) : SettingsFile(folder, folder + "ProxyServer.ini") {}

SettingsFile::SettingsFile(const std::string& folder, const std::string& fileName) : fFolder(folder), fIni(fileName) {}

StoredSettings SettingsFile::Load() const {
  RefuseNonRegularFile(FileName());
  RefuseUnreadableFile(FileName());
  StoredSettings settings;
  settings.clientCertFile = fIni.ReadString(kCertificates, "CLIENT", fFolder + "Cert/kovahospitalcert.pem");
  settings.keyFile = fIni.ReadString(kCertificates, "KEY", fFolder + "Cert/kovahospitalkey.pem");
  settings.rootCertFile = fIni.ReadString(kCertificates, "ROOT", fFolder + "Cert/publicrootca.pem");
  // Hand-edited keys are not interpreted: the list is every value in file order.
  for (auto& entry : fIni.ReadSectionEntries(kServers)) settings.servers.push_back(std::move(entry.second));
  settings.allowedSources = fIni.ReadValue(kListener, "ALLOW");
  settings.sessionReuse = fIni.ReadString(kUpstream, "SESSIONREUSE", "");
  return settings;
}

void SettingsFile::Save(const StoredSettings& settings) {
  RefuseNonRegularFile(FileName());
  fIni.WriteString(kCertificates, "CLIENT", settings.clientCertFile);
  fIni.WriteString(kCertificates, "KEY", settings.keyFile);
  fIni.WriteString(kCertificates, "ROOT", settings.rootCertFile);
  for (std::size_t i = 0; i < settings.servers.size(); ++i) {
    fIni.WriteString(kServers, std::to_string(i), settings.servers[i]);
  }
}

}  // namespace relay
