#include "service/ServiceConfiguration.h"

#include <cstdlib>
#include <filesystem>

#include "core/ApplicationInfo.h"
#include "core/SettingsFile.h"
#include "client/UpstreamTLS.h"
#include "platform/Files.h"
#include "service/PassPhrase.h"
#ifdef _WIN32
#include "platform/WindowsFolders.h"
#endif

namespace relay {
namespace {

// Beside the program on Linux, as the window keeps it. On Windows the program lies in Program
// Files, which is no place for data: the service's own folder under ProgramData.
std::string DefaultSettingsFolder([[maybe_unused]] const std::string& executablePath) {
#ifdef _WIN32
  return MachineDataFolder();
#else
  return ExecutableFolder(executablePath);
#endif
}

}  // namespace

SettingsFile ServiceSettingsFile(const ServiceOptions& options, const std::string& executablePath) {
  if (options.settingsFile.empty()) return SettingsFile(DefaultSettingsFolder(executablePath));
  const std::filesystem::path file = std::filesystem::absolute(PathFromUtf8(options.settingsFile));
  return SettingsFile(Utf8FromPath(file.parent_path()) + "/", Utf8FromPath(file));
}

RelayStart LoadServiceConfiguration(const ServiceOptions& options, const std::string& executablePath) {
  const StoredSettings stored = ServiceSettingsFile(options, executablePath).Load();
  return CheckRelaySettings(stored, ServicePassPhrase(options.passPhraseFile, std::getenv("CREDENTIALS_DIRECTORY")));
}

std::string ServiceLogFile(const ServiceOptions& options, const std::string& executablePath) {
  if (!options.logFile.empty()) return options.logFile;
  return Utf8FromPath(PathFromUtf8(ServiceSettingsFile(options, executablePath).FileName()).replace_filename("ProxyServer.log"));
}

bool UpstreamTLSUsable(const Relay& aRelay) {
  const RelayConfigPtr config = aRelay.Config();
  if (!config->certificate) return false;
  // Calls present the certificate the files hold now, which may have been replaced since.
  UpstreamTLS handler = MakeUpstreamTLS(config->settings, config->contexts.get());
  return config->certificate->Refusal(handler, config->registeredHospitalCode).empty();
}

}  // namespace relay
