// Where the service's pass phrase comes from, and the files it refuses to take one from.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#endif

#include "support/TempFolder.h"
#include "service/PassPhrase.h"

namespace relay {
namespace {

using test::TempFolder;

#ifdef _WIN32
using mode_t = unsigned;

// Windows has no mode bits: the owner's stand for this account, Administrators and SYSTEM, and any
// bit of group or others gives the Users group read and write, through a protected access list.
void Restrict(const std::string& file, mode_t mode) {
  HANDLE token = nullptr;
  ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token);
  alignas(TOKEN_USER) unsigned char user[256];
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, user, sizeof user, &size);
  ::CloseHandle(token);
  wchar_t* own = nullptr;
  ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user)->User.Sid, &own);
  std::wstring sddl = L"D:P(A;;FA;;;" + std::wstring(own) + L")(A;;FA;;;BA)(A;;FA;;;SY)";
  ::LocalFree(own);
  if (mode & 077) sddl += L"(A;;FRFW;;;BU)";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr));
  BOOL present = FALSE, defaulted = FALSE;
  PACL acl = nullptr;
  ::GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted);
  std::wstring path(file.begin(), file.end());
  EXPECT_EQ(::SetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                    acl, nullptr),
            static_cast<DWORD>(ERROR_SUCCESS));
  ::LocalFree(descriptor);
}

std::string RefusalText(const std::string&) { return "is open to BUILTIN\\Users"; }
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

class PassPhraseTest : public testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    // Wine keeps no access list on a file where it cannot store one (no extended attributes);
    // there every file looks open to Everyone. Real Windows always keeps them.
    if (::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") == nullptr) return;
    TempFolder probe;
    try {
      ReadPassPhraseFile(WriteSecret(probe, "probe", "x", 0600));
    } catch (const EPassPhraseError& error) {
      GTEST_SKIP() << "Wine did not keep the access list set on a file: " << error.Message();
    }
#endif
  }
};

// A file its owner alone may use is read; any access for group or others is refused.
TEST_F(PassPhraseTest, TakesTheFileOnlyWhenNobodyElseCanUseIt) {
  TempFolder folder;
  const struct {
    mode_t mode;
    bool accepted;
  } cases[] = {{0600, true}, {0400, true}, {0640, false}, {0604, false}, {0620, false}, {0601, false}};
  for (const auto& c : cases) {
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
