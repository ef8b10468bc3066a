// Where the service's pass phrase comes from, and the files it refuses to take one from.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#ifdef _WIN32
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#endif

#include "support/TempFolder.h"
#include "support/UnderWine.h"
#include "platform/Files.h"
#include "service/PassPhrase.h"
#include "service/ServiceAccount.h"

namespace relay {
namespace {

using test::TempFolder;
using test::UnderWine;

#ifdef _WIN32
using mode_t = unsigned;

// Whether aFile's access list lets Everyone read or write it.
bool OpenToEveryone(const std::string& aFile) {
  PACL acl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetNamedSecurityInfoW(PathFromUtf8(aFile).wstring().c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, &acl, nullptr, &descriptor) != ERROR_SUCCESS)
    return false;
  bool open = false;
  for (DWORD i = 0; acl != nullptr && i < acl->AceCount; ++i) {
    void* entry = nullptr;
    if (!::GetAce(acl, i, &entry) || static_cast<ACE_HEADER*>(entry)->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
    open = open || (::IsWellKnownSid(const_cast<DWORD*>(&allowed->SidStart), WinWorldSid) &&
                    (allowed->Mask & (FILE_READ_DATA | FILE_WRITE_DATA)) != 0);
  }
  ::LocalFree(descriptor);
  return open;
}

// Wine keeps no access list it is given on a file where it cannot store one (no extended
// attributes): it shows one made of the file's Unix mode, others' bits as an Everyone entry. There
// the mode is set, with Linux's chmod, which Wine starts as it starts any program.
void WineChmod(const std::string& file, mode_t mode) {
  using UnixName = char*(CDECL*)(const wchar_t*);
  const auto unixName = reinterpret_cast<UnixName>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  char* name = unixName(PathFromUtf8(file).wstring().c_str());
  char octal[8];
  std::snprintf(octal, sizeof octal, "%o", mode);
  std::wstring commandLine = L"Z:\\bin\\chmod " + PathFromUtf8(octal).wstring() + L" \"" + PathFromUtf8(name).wstring() + L"\"";
  ::HeapFree(::GetProcessHeap(), 0, name);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(::CreateProcessW(L"Z:\\bin\\chmod", commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &startup, &process));
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  // Wine cannot wait for a Unix program: the file's list shows when chmod has run.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (OpenToEveryone(file) != ((mode & 006) != 0)) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "chmod " << octal << " did not reach " << file;
    ::Sleep(10);
  }
}

// This process's account, as an SDDL identifier.
std::wstring OwnSid() {
  HANDLE token = nullptr;
  ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token);
  alignas(TOKEN_USER) unsigned char user[256];
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, user, sizeof user, &size);
  ::CloseHandle(token);
  wchar_t* text = nullptr;
  ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user)->User.Sid, &text);
  std::wstring own(text);
  ::LocalFree(text);
  return own;
}

// Sets aFile's access list from anSddl's entries, protected from its folder's.
void SetAccessList(const std::string& aFile, const std::wstring& anSddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(anSddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr));
  BOOL present = FALSE, defaulted = FALSE;
  PACL acl = nullptr;
  ::GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted);
  std::wstring path = PathFromUtf8(aFile).wstring();
  EXPECT_EQ(::SetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                    acl, nullptr),
            static_cast<DWORD>(ERROR_SUCCESS));
  ::LocalFree(descriptor);
}

// Windows has no mode bits: the owner's stand for this account, Administrators and SYSTEM, and any
// bit of group or others gives the Users group read and write, through a protected access list.
void Restrict(const std::string& file, mode_t mode) {
  if (UnderWine()) return WineChmod(file, mode);
  std::wstring sddl = L"D:P(A;;FA;;;" + OwnSid() + L")(A;;FA;;;BA)(A;;FA;;;SY)";
  if (mode & 077) sddl += L"(A;;FRFW;;;BU)";
  SetAccessList(file, sddl);
}

std::string RefusalText(const std::string&) { return UnderWine() ? "is open to Everyone" : "is open to BUILTIN\\Users"; }
#else
void Restrict(const std::string& file, mode_t mode) { ::chmod(file.c_str(), mode); }

std::string RefusalText(const std::string& file) {
  return "The pass phrase file " + file + " is open to group or others; allow its owner alone (chmod 600 " + file + ")";
}
#endif

std::string WriteSecret(const TempFolder& folder, const std::string& name, const std::string& content, mode_t mode) {
  folder.Write(name, content);
  Restrict(folder.File(name), mode);
  return folder.File(name);
}

// Each test reads real files whose access the test sets: on Linux their mode, on Windows their
// access list, under Wine the mode Wine makes one of.
class PassPhraseTest : public testing::Test {};

// A file its owner alone may use is read; any access for group or others is refused. Wine shows
// others' read and write only (as Everyone), not group's bits or others' execute.
TEST_F(PassPhraseTest, TakesTheFileOnlyWhenNobodyElseCanUseIt) {
  TempFolder folder;
  const struct {
    mode_t mode;
    bool accepted;
    bool wineShows;
  } cases[] = {{0600, true, true},   {0400, true, true},   {0644, false, true},  {0604, false, true},
               {0606, false, true},  {0640, false, false}, {0620, false, false}, {0601, false, false}};
  for (const auto& c : cases) {
    if (UnderWine() && !c.wineShows) continue;
    const std::string file = WriteSecret(folder, "pass", "secret\n", c.mode);
    try {
      EXPECT_EQ(ReadPassPhraseFile(file), "secret");
      EXPECT_TRUE(c.accepted) << std::oct << c.mode;
    } catch (const EPassPhraseError& error) {
      EXPECT_FALSE(c.accepted) << std::oct << c.mode;
      EXPECT_THAT(error.Message(), testing::HasSubstr(RefusalText(file)));
    }
  }
}

// The service runs as its own virtual account, whose identifier Windows derives from the service's
// name alone (TrustedInstaller's is one every Windows machine shows).
TEST(ServiceAccountTest, IsTheVirtualAccountWindowsMakes) {
  EXPECT_EQ(VirtualAccountSid("TrustedInstaller"), "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464");
  EXPECT_EQ(VirtualAccountSid("QovixRelay"), VirtualAccountSid("QOVIXRELAY"));
  EXPECT_NE(VirtualAccountSid("QovixRelay"), VirtualAccountSid("QovixRelay2"));
}

#ifdef _WIN32
// The file the README's advice makes: the service's account may read it, Administrators own it (and
// here the test's own account, which reads it).
// Wine cannot keep such a list (see WineChmod): a real Windows machine shows this one.
TEST_F(PassPhraseTest, TakesTheFileOpenToTheServiceAccount) {
  if (UnderWine()) GTEST_SKIP() << "Wine keeps no access list of this kind";
  TempFolder folder;
  folder.Write("pass", "secret\n");
  SetAccessList(folder.File("pass"), L"D:P(A;;FR;;;" + PathFromUtf8(VirtualAccountSid("QovixRelay")).wstring() +
                                         L")(A;;FA;;;BA)(A;;FA;;;" + OwnSid() + L")");
  EXPECT_EQ(ReadPassPhraseFile(folder.File("pass")), "secret");
}
#endif

// The first line counts, without its line end, blanks inside kept; an empty file is no pass phrase.
TEST_F(PassPhraseTest, ReadsTheFirstLine) {
  TempFolder folder;
  const struct {
    std::string content, passPhrase;
  } cases[] = {{"secret", "secret"},        {"secret\n", "secret"}, {"two words\r\n", "two words"},
               {"first\nsecond\n", "first"}, {"", ""},              {" padded \n", " padded "}};
  for (const auto& c : cases)
    EXPECT_EQ(ReadPassPhraseFile(WriteSecret(folder, "pass", c.content, 0600)), c.passPhrase) << c.content;
}

// What is no regular file is refused by name before it is opened: a FIFO would hold the open until
// someone writes to it. The systemd credential is checked the same way.
TEST_F(PassPhraseTest, RefusesWhatIsNoReadableFile) {
  TempFolder folder;
  EXPECT_THROW(ReadPassPhraseFile(folder.File("missing")), EPassPhraseError);
  Restrict(folder.Folder(), 0700);
  const struct {
    std::string file, kind;
  } cases[] = {
      {folder.Folder(), "a folder"},
#ifndef _WIN32
      {folder.File("fifo"), "a FIFO"},
      {"/dev/null", "a device"},
#endif
  };
#ifndef _WIN32
  ASSERT_EQ(::mkfifo(folder.File("fifo").c_str(), 0600), 0);
#endif
  for (const auto& c : cases) {
    try {
      ReadPassPhraseFile(c.file);
      ADD_FAILURE() << c.file << " was read as a pass phrase";
    } catch (const EPassPhraseError& error) {
      EXPECT_EQ(error.Message(), "The pass phrase file " + c.file + " is " + c.kind + ", not a regular file");
    }
  }
  TempFolder credentials;
  std::filesystem::create_directory(credentials.File("pass-phrase"));
  try {
    ServicePassPhrase("", credentials.Folder().c_str());
    ADD_FAILURE() << "a folder was read as the credential";
  } catch (const EPassPhraseError& error) {
    EXPECT_THAT(error.Message(), testing::EndsWith("pass-phrase is a folder, not a regular file"));
  }
}

// A file named on the command line wins over the systemd credential, which wins over none.
TEST_F(PassPhraseTest, ChoosesItsSource) {
  TempFolder folder;
  const std::string file = WriteSecret(folder, "pass", "from file\n", 0600);
  WriteSecret(folder, "pass-phrase", "from credential\n", 0400);
  const std::string credentials = folder.Folder();
  TempFolder empty;

  EXPECT_EQ(ServicePassPhrase(file, credentials.c_str()), "from file");
  EXPECT_EQ(ServicePassPhrase("", credentials.c_str()), "from credential");
  EXPECT_EQ(ServicePassPhrase("", empty.Folder().c_str()), "");
  EXPECT_EQ(ServicePassPhrase("", nullptr), "");
  EXPECT_EQ(ServicePassPhrase("", ""), "");
}

}  // namespace
}  // namespace relay
