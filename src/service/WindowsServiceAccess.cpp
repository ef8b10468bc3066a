/*
 * Edits Windows access lists so that the service's account can read its settings and write its
 * log, and adds or deletes the firewall rules through netsh. GrantServiceAccess works out the
 * paths, builds entries with Entry and passes them to ChangeAccess one path at a time, collecting
 * failures instead of stopping. RevokeServiceAccess finds its folders from the same options, so it
 * needs the ones the grant was made with.
 */
#include "service/WindowsServiceAccess.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <filesystem>
#include <iostream>

#include "platform/Files.h"
#include "service/ServiceAccount.h"
#include "service/ServiceConfiguration.h"
#include "service/WindowsService.h"

namespace relay {
namespace {

constexpr DWORD kRead = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE;
// DELETE is included because Windows asks for it when a file is renamed as well as when it is
// removed.
constexpr DWORD kWrite = FILE_GENERIC_READ | FILE_GENERIC_WRITE | DELETE;
// Making the log's files (the log, its older numbered files) in its folder.
constexpr DWORD kAddFiles = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY;

// Owns memory that Windows allocated and LocalFree must release. Entry stores only the pointer, so
// a Sid has to outlive the ChangeAccess call that uses it, and must not be copied.
struct Sid {
  PSID sid = nullptr;
  explicit Sid(const std::string& text) { ::ConvertStringSidToSidW(PathFromUtf8(text).wstring().c_str(), &sid); }
  ~Sid() { ::LocalFree(sid); }
};

EXPLICIT_ACCESSW Entry(PSID aSid, DWORD aRights, ACCESS_MODE aMode, DWORD anInheritance) {
  EXPLICIT_ACCESSW entry{};
  entry.grfAccessPermissions = aRights;
  entry.grfAccessMode = aMode;
  entry.grfInheritance = anInheritance;
  entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  entry.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
  // With TRUSTEE_IS_SID this field carries the SID's pointer, not a name, hence the cast.
  entry.Trustee.ptstrName = static_cast<LPWSTR>(aSid);
  return entry;
}

// Adds anEntries to the access list of aPath; returns the failure's text, empty when it worked.
std::string ChangeAccess(const std::filesystem::path& aPath, std::vector<EXPLICIT_ACCESSW> anEntries) {
  std::wstring path = aPath.wstring();
  // These start null because the frees below run after a failed step too, and LocalFree accepts
  // null.
  PACL old = nullptr, changed = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // old points into descriptor, so it is not freed by itself, and descriptor must live until the
  // new list has been built from it.
  DWORD error = ::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                        &old, nullptr, &descriptor);
  if (error == ERROR_SUCCESS)
    error = ::SetEntriesInAclW(static_cast<ULONG>(anEntries.size()), anEntries.data(), old, &changed);
  if (error == ERROR_SUCCESS)
    error = ::SetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, changed,
                                    nullptr);
  ::LocalFree(changed);
  ::LocalFree(descriptor);
  if (error == ERROR_SUCCESS) return {};
  return Utf8FromPath(aPath) + ": error " + std::to_string(error);
}

// The log and its older files: ProxyServer.log, ProxyServer.1.log, ...
std::vector<std::filesystem::path> LogFiles(const std::filesystem::path& aLog) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (const auto& item : std::filesystem::directory_iterator(aLog.parent_path(), error)) {
    // A file counts when its name begins with the log's stem and ends with its extension: for
    // ProxyServer.log, ProxyServer.1.log matches and ProxyServer.txt does not. A folder that
    // cannot be read gives an empty list.
    const std::wstring name = item.path().filename().wstring();
    if (item.is_regular_file(error) && name.starts_with(aLog.stem().wstring()) &&
        name.ends_with(aLog.extension().wstring()))
      files.push_back(item.path());
  }
  return files;
}

// An empty name counts as missing, so options and settings left blank are passed over.
bool Exists(const std::string& aFile) {
  std::error_code error;
  return !aFile.empty() && std::filesystem::exists(PathFromUtf8(aFile), error);
}

// Runs netsh with anArguments, its window hidden; true when it ended with 0.
bool RunNetsh(const std::wstring& anArguments) {
  wchar_t system[MAX_PATH];
  ::GetSystemDirectoryW(system, MAX_PATH);
  const std::wstring program = std::wstring(system) + L"\\netsh.exe";
  // CreateProcessW may write into its command line, so this has to be a modifiable string.
  std::wstring commandLine = L"\"" + program + L"\" " + anArguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &process))
    return false;
  // Stays 1 when netsh has not ended within 60 seconds, so a timeout counts as a refusal.
  DWORD status = 1;
  if (::WaitForSingleObject(process.hProcess, 60'000) == WAIT_OBJECT_0) ::GetExitCodeProcess(process.hProcess, &status);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return status == 0;
}

const std::wstring kRuleName = PathFromUtf8(kFirewallRuleName).wstring();

}  // namespace

std::vector<std::string> GrantServiceAccess(const ServiceOptions& options, const std::string& executablePath) {
  const Sid account(VirtualAccountSid(kWindowsServiceName));
  const Sid creator("S-1-3-0");  // CREATOR OWNER: whoever makes a file there, here the service making its log
  const SettingsFile settingsFile = ServiceSettingsFile(options, executablePath);
  const std::filesystem::path settings = PathFromUtf8(settingsFile.FileName());
  const std::filesystem::path log = std::filesystem::absolute(PathFromUtf8(ServiceLogFile(options, executablePath)));
  std::vector<std::string> failures;
  auto grant = [&failures](const std::filesystem::path& aPath, std::vector<EXPLICIT_ACCESSW> anEntries) {
    if (std::string failure = ChangeAccess(aPath, std::move(anEntries)); !failure.empty())
      failures.push_back(failure);
  };
  // Inherited by the files and subfolders, those already there included, as SetNamedSecurityInfoW
  // passes inheritable entries down.
  grant(settings.parent_path(), {Entry(account.sid, kRead, GRANT_ACCESS, SUB_CONTAINERS_AND_OBJECTS_INHERIT)});
  std::error_code error;
  // The folder must exist before its list can be changed; if it cannot be made, the grant below
  // records the failure.
  std::filesystem::create_directories(log.parent_path(), error);
  // The account may list the folder and add files, but gets no write access to other files there.
  // The creator's entry applies only to new files, where Windows puts the maker's SID in its
  // place.
  grant(log.parent_path(), {Entry(account.sid, kRead | kAddFiles, GRANT_ACCESS, NO_INHERITANCE),
                         Entry(creator.sid, kWrite, GRANT_ACCESS, OBJECT_INHERIT_ACE | INHERIT_ONLY_ACE)});
  // Logs already there may have been made by another account, so the creator's entry would not
  // help the service with them.
  for (const auto& file : LogFiles(log)) grant(file, {Entry(account.sid, kWrite, GRANT_ACCESS, NO_INHERITANCE)});

  // Files that keep their own access list (the pass phrase file should) take no folder's entries.
  std::vector<std::string> readable = {settingsFile.FileName(), options.passPhraseFile};
  // Settings that cannot be read cost only the certificate files: the failure is noted, and the
  // settings and pass phrase files are still granted.
  try {
    const StoredSettings stored = settingsFile.Load();
    readable.insert(readable.end(), {stored.clientCertFile, stored.keyFile, stored.rootCertFile});
  } catch (const std::exception& unreadable) {
    failures.push_back(unreadable.what());
  }
  for (const std::string& file : readable)
    if (Exists(file)) grant(PathFromUtf8(file), {Entry(account.sid, kRead, GRANT_ACCESS, NO_INHERITANCE)});
  return failures;
}

void RevokeServiceAccess(const ServiceOptions& options, const std::string& executablePath) {
  const Sid account(VirtualAccountSid(kWindowsServiceName));
  const std::filesystem::path settings = PathFromUtf8(ServiceSettingsFile(options, executablePath).FileName());
  const std::filesystem::path log = std::filesystem::absolute(PathFromUtf8(ServiceLogFile(options, executablePath)));
  // REVOKE_ACCESS removes the account's entries whatever their rights, so the mask is 0.
  for (const auto& folder : {settings.parent_path(), log.parent_path()})
    ChangeAccess(folder, {Entry(account.sid, 0, REVOKE_ACCESS, NO_INHERITANCE)});
}

bool OpenFirewall(const std::vector<std::string>& programs, int aPort) {
  // netsh adds a second rule under a name already in use instead of replacing the first, so a
  // repeated grant would pile up rules and leave an old port open.
  CloseFirewall();
  for (const std::string& program : programs) {
    const std::wstring rule = L"advfirewall firewall add rule name=\"" + kRuleName +
                              L"\" dir=in action=allow protocol=TCP localport=" + std::to_wstring(aPort) +
                              L" program=\"" + PathFromUtf8(program).wstring() + L"\" profile=any";
    if (!RunNetsh(rule)) {
      std::cerr << "ProxyServer: the firewall did not take the rule \"" << kFirewallRuleName << "\" for " << program
                << "; hospital systems on other machines may not reach port " << aPort << std::endl;
      return false;
    }
  }
  return true;
}

// Deleting by name takes the rules of all the programs at once. netsh also reports a failure when
// no rule matches, as on a first installation, so the result is not used.
void CloseFirewall() { RunNetsh(L"advfirewall firewall delete rule name=\"" + kRuleName + L"\""); }

}  // namespace relay
