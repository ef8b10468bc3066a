// Where the service's pass phrase comes from, and the files it refuses to take one from.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/TempFolder.h"
#include "service/PassPhrase.h"

namespace relay {
namespace {

using test::TempFolder;

std::string WriteSecret(const TempFolder& folder, const std::string& name, const std::string& content, mode_t mode) {
  folder.Write(name, content);
  ::chmod(folder.File(name).c_str(), mode);
  return folder.File(name);
}

// A file its owner alone may use is read; any access for group or others is refused.
TEST(PassPhraseTest, TakesTheFileOnlyWhenNobodyElseCanUseIt) {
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
      EXPECT_EQ(error.Message(), "The pass phrase file " + file +
                                     " is open to group or others; allow its owner alone (chmod 600 " + file + ")");
    }
  }
}

// The first line counts, without its line end, blanks inside kept; an empty file is no pass phrase.
TEST(PassPhraseTest, ReadsTheFirstLine) {
  TempFolder folder;
  const struct {
    std::string content, passPhrase;
  } cases[] = {{"secret", "secret"},        {"secret\n", "secret"}, {"two words\r\n", "two words"},
               {"first\nsecond\n", "first"}, {"", ""},              {" padded \n", " padded "}};
  for (const auto& c : cases)
    EXPECT_EQ(ReadPassPhraseFile(WriteSecret(folder, "pass", c.content, 0600)), c.passPhrase) << c.content;
}

TEST(PassPhraseTest, RefusesWhatIsNoReadableFile) {
  TempFolder folder;
  EXPECT_THROW(ReadPassPhraseFile(folder.File("missing")), EPassPhraseError);
  ::chmod(folder.Folder().c_str(), 0700);
  try {
    ReadPassPhraseFile(folder.Folder());
    ADD_FAILURE() << "a folder was read as a pass phrase";
  } catch (const EPassPhraseError& error) {
    EXPECT_EQ(error.Message(), "The pass phrase file " + folder.Folder() + " is not a regular file");
  }
}

// A file named on the command line wins over the systemd credential, which wins over none.
TEST(PassPhraseTest, ChoosesItsSource) {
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
