// The settings file "ProxyServer.ini" beside the executable: the three certificate file names, the
// upstream server list and, written by hand only, the sources allowed to connect and whether
// upstream TLS sessions are resumed. The pass phrase
// is never stored.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "core/IniFile.h"

namespace relay {

// The settings file is there but is no regular file or cannot be read: taking the defaults instead
// would start the relay on settings nobody wrote.
RELAY_EXCEPTION_CLASS(ESettingsFileError, Exception)

struct StoredSettings {
  std::string clientCertFile;
  std::string keyFile;
  std::string rootCertFile;
  std::vector<std::string> servers;
  std::optional<std::string> allowedSources{};  // [LISTENER] ALLOW=: addresses and networks; absent: everyone
  std::string sessionReuse{};  // [UPSTREAM] SESSIONREUSE=: "1" resumes TLS sessions; empty or "0": never
};

class SettingsFile {
 public:
  // folder ends with a path separator; the defaults are complete paths inside it.
  explicit SettingsFile(const std::string& folder);
  // A settings file of another name or place; the default certificate paths lie in folder.
  SettingsFile(const std::string& folder, const std::string& fileName);
  const std::string& FileName() const noexcept { return fIni.FileName(); }

  // A missing file gives the defaults and no servers. One that is no regular file (a FIFO, a folder, a
  // device) or cannot be read raises ESettingsFileError naming it.
  StoredSettings Load() const;
  // Writes entry by entry; a failed write throws EIniFileError and keeps the entries written before.
  // Server entries beyond the list are left in the file. A file that is there and no regular file
  // raises ESettingsFileError before anything is read or written.
  void Save(const StoredSettings& settings);

 private:
  std::string fFolder;
  IniFile fIni;
};

}  // namespace relay
