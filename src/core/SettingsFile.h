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

struct TStoredSettings {
  std::string clientCertFile;
  std::string keyFile;
  std::string rootCertFile;
  std::vector<std::string> servers;
  std::optional<std::string> allowedSources{};  // [LISTENER] ALLOW=: addresses and networks; absent: everyone
  std::string sessionReuse{};  // [UPSTREAM] SESSIONREUSE=: "1" resumes TLS sessions; empty or "0": never
};

class TSettingsFile {
 public:
  // folder ends with a path separator; the defaults are complete paths inside it.
  explicit TSettingsFile(const std::string& folder);
  // A settings file of another name or place; the default certificate paths lie in folder.
  TSettingsFile(const std::string& folder, const std::string& fileName);
  const std::string& FileName() const noexcept { return fIni.FileName(); }

  // A missing or unreadable file gives the defaults and no servers.
  TStoredSettings Load() const;
  // Writes entry by entry; a failed write throws EIniFileError and keeps the entries written before.
  // Server entries beyond the list are left in the file.
  void Save(const TStoredSettings& settings);

 private:
  std::string fFolder;
  TIniFile fIni;
};

}  // namespace relay
