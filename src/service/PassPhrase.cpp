/*
 * Fetches the client key's pass phrase and refuses files that are not fit to hold it. A named file
 * passes the existence, file kind and access checks, in that order, before FirstLine opens it; the
 * credential file goes through the kind check but not the access check. The access check has two
 * forms: on Windows it walks the access list and names the first foreign account, elsewhere the
 * mode bits decide.
 */
#include "service/PassPhrase.h"

#ifdef _WIN32
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#endif
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "platform/Files.h"
#ifdef _WIN32
#include "service/ServiceAccount.h"
#include "service/WindowsService.h"
#endif

namespace relay {
namespace {

std::string FirstLine(const std::string& fileName) {
  // Binary mode delivers the bytes as stored on every platform, so the carriage return of a CRLF
  // line end is removed by hand below. Other trailing blanks stay part of the phrase.
  std::ifstream file(PathFromUtf8(fileName), std::ios::binary);
  std::string line;
  // On an empty file getline fails but also sets eof, so the result is an empty phrase and not an
  // error; a failed open or read throws.
  if (!file || (!std::getline(file, line) && !file.eof()))
    throw EPassPhraseError("Cannot read the pass phrase file " + fileName + ": " + std::strerror(errno));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// Checked before the file is opened: a FIFO would hold the open until someone writes to it.
void RefuseNonRegularFile(const std::string& fileName) {
  const std::string kind = NonRegularFileKind(fileName);
  if (!kind.empty())
    throw EPassPhraseError("The pass phrase file " + fileName + " is " + kind + ", not a regular file");
}

#ifdef _WIN32

std::string AccountName(PSID sid) {
  wchar_t name[256], domain[256];
  DWORD nameSize = 256, domainSize = 256;
  SID_NAME_USE use;
  if (::LookupAccountSidW(nullptr, sid, name, &nameSize, domain, &domainSize, &use))
    return Utf8FromPath(std::filesystem::path(domainSize ? std::wstring(domain) + L"\\" + name : std::wstring(name)));
  // When no name can be looked up, as for a deleted account, the SID is shown in its text form.
  // LocalFree accepts the null that remains if that conversion fails too.
  wchar_t* text = nullptr;
  std::string shown = "an unknown account";
  if (::ConvertSidToStringSidW(sid, &text)) shown = Utf8FromPath(std::filesystem::path(text));
  ::LocalFree(text);
  return shown;
}

// The account this process runs as: the service's account when the Service Control Manager started it.
bool IsOwnAccount(PSID sid) {
  HANDLE token = nullptr;
  // Failure answers false here and below, so the caller counts the account as foreign and refuses
  // the file instead of accepting it unchecked.
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  // Must hold the TOKEN_USER and, behind it, the SID it points to; a SID takes at most 68 bytes.
  alignas(TOKEN_USER) unsigned char buffer[256];
  DWORD size = 0;
  const bool same = ::GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size) &&
                    ::EqualSid(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, sid);
  ::CloseHandle(token);
  return same;
}

// The installed service's own account, whether or not this process runs as it.
bool IsServiceAccount(PSID sid) {
  PSID service = nullptr;
  if (!::ConvertStringSidToSidW(PathFromUtf8(VirtualAccountSid(kWindowsServiceName)).wstring().c_str(), &service))
    return false;
  const bool same = ::EqualSid(service, sid);
  ::LocalFree(service);
  return same;
}

// The account, other than this process's, the service's, Administrators and SYSTEM, that the
// file's access list lets read or write it; empty when there is none.
std::string OtherAccountWithAccess(const std::string& fileName) {
  // Points into descriptor once filled, so only descriptor is freed, and only after the last entry
  // has been used.
  PACL acl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetNamedSecurityInfoW(PathFromUtf8(fileName).wstring().c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, &acl, nullptr, &descriptor) != ERROR_SUCCESS)
    throw EPassPhraseError("Cannot read the access list of the pass phrase file " + fileName);
  std::string other;
  if (acl == nullptr) other = "Everyone";  // no access list at all grants everyone everything
  for (DWORD i = 0; acl != nullptr && other.empty() && i < acl->AceCount; ++i) {
    void* entry = nullptr;
    // Deny entries are not weighed against grants: an account that is both allowed and denied
    // still counts as having access.
    if (!::GetAce(acl, i, &entry) || static_cast<ACE_HEADER*>(entry)->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
    // The SID starts in this field and runs on past the end of the struct, so the field's address
    // serves as the PSID.
    PSID sid = &allowed->SidStart;
    // WRITE_DAC and WRITE_OWNER count as well, since their holder could grant himself the rest. An
    // entry that allows only reading attributes does not.
    constexpr ACCESS_MASK kUse = FILE_READ_DATA | FILE_WRITE_DATA | FILE_APPEND_DATA | GENERIC_READ | GENERIC_WRITE |
                                 GENERIC_ALL | WRITE_DAC | WRITE_OWNER;
    if ((allowed->Mask & kUse) == 0 || IsOwnAccount(sid) || IsServiceAccount(sid) || ::IsWellKnownSid(sid, WinBuiltinAdministratorsSid) ||
        ::IsWellKnownSid(sid, WinLocalSystemSid))
      continue;
    other = AccountName(sid);
  }
  ::LocalFree(descriptor);
  return other;
}

void RefuseWhenOthersMayUse(const std::string& fileName) {
  const std::string other = OtherAccountWithAccess(fileName);
  if (!other.empty())
    throw EPassPhraseError("The pass phrase file " + fileName + " is open to " + other +
                           "; allow the service's account and Administrators alone (icacls \"" + fileName +
                           "\" /inheritance:r /grant:r \"" + kServiceAccount + "\":R Administrators:F)");
}

#else

void RefuseWhenOthersMayUse(const std::string& fileName) {
  struct stat status {};
  ::stat(fileName.c_str(), &status);
  // A single group or other bit is enough to refuse: 0600 and 0400 pass, 0640 does not.
  if (status.st_mode & (S_IRWXG | S_IRWXO))
    throw EPassPhraseError("The pass phrase file " + fileName +
                           " is open to group or others; allow its owner alone (chmod 600 " + fileName + ")");
}

#endif

}  // namespace

std::string ReadPassPhraseFile(const std::string& fileName) {
  std::error_code error;
  // For a missing file exists returns false and leaves error clear, so the message text then comes
  // from ENOENT.
  if (!std::filesystem::exists(PathFromUtf8(fileName), error) || error)
    throw EPassPhraseError("Cannot read the pass phrase file " + fileName + ": " +
                           (error ? error.message() : std::strerror(ENOENT)));
  RefuseNonRegularFile(fileName);
  RefuseWhenOthersMayUse(fileName);
  return FirstLine(fileName);
}

std::string ServicePassPhrase(const std::string& passPhraseFile, const char* credentialsDirectory) {
  // A named file takes precedence, and a problem with it is thrown; there is no fallback to the
  // credential.
  if (!passPhraseFile.empty()) return ReadPassPhraseFile(passPhraseFile);
  // A null and an empty directory are treated alike: no credential, hence an empty pass phrase.
  if (!credentialsDirectory || !*credentialsDirectory) return {};
  const std::string credential = std::string(credentialsDirectory) + "/pass-phrase";
  std::error_code error;
  if (!std::filesystem::exists(PathFromUtf8(credential), error)) return {};
  RefuseNonRegularFile(credential);
  return FirstLine(credential);
}

}  // namespace relay
