#include "core/IniFile.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/TempFolder.h"

namespace relay {
namespace {

class IniFileTest : public ::testing::Test {
 protected:
  test::TempFolder folder;
  IniFile ini{folder.File("test.ini")};
};

// Names match without regard to case; blanks around a value and one pair of quotes are dropped.
TEST_F(IniFileTest, ReadsValuesByTheReadRules) {
  folder.Write("test.ini",
               "[Other]\nkey=wrong section\n"
               "  [ Main ]  \n"
               "plain=value\n"
               "  Blanks  =   spaced out \t\n"
               "double=\"quoted\"\n"
               "single=  'quoted'  \n"
               "inner=\"a\" and \"b\"\n"
               "mixed=\"half'\n"
               "twice=\"\"x\"\"\n"
               "lone=\"\n"
               "empty=\n"
               "equals=a=b\n"
               "; comment=no\n"
               "plain=second\n");
  struct Case {
    const char* key;
    const char* expected;
  } cases[] = {
      {"PLAIN", "value"},        {"blanks", "spaced out"},  {"double", "quoted"},
      {"single", "quoted"},      {"inner", "a\" and \"b"},  {"mixed", "\"half'"},
      {"twice", "\"x\""},        {"lone", "\""},            {"empty", ""},
      {"equals", "a=b"},         {"; comment", "default"},  {"missing", "default"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ini.ReadString("main", c.key, "default"), c.expected) << c.key;
  }
  EXPECT_EQ(ini.ReadString("missing", "plain", "default"), "default");
}

// A long value is read whole: cut short, a list of networks would end in a wider one.
TEST_F(IniFileTest, ReadsLongValuesWhole) {
  const std::string euro = "\xE2\x82\xAC";
  std::string accented;
  for (int i = 0; i < 2100; ++i) accented += euro;
  std::string networks;
  while (networks.size() < 3000) networks += "10.1.2.3, ";
  networks += "127.255.0.0/16";
  folder.Write("test.ini", "[S]\nascii=" + std::string(3000, 'x') + "\nwide=" + accented + "\nallow=" + networks +
                               "\n");
  EXPECT_EQ(ini.ReadString("S", "ascii", ""), std::string(3000, 'x'));
  EXPECT_EQ(ini.ReadString("S", "wide", ""), accented);
  EXPECT_EQ(ini.ReadString("S", "allow", ""), networks);
}

TEST_F(IniFileTest, MissingFileReadsAsEmpty) {
  EXPECT_EQ(ini.ReadString("S", "k", "default"), "default");
  EXPECT_TRUE(ini.ReadSectionEntries("S").empty());
}

// Every entry of a section counts, in file order, numbered or not.
TEST_F(IniFileTest, ReadsSectionEntriesInFileOrder) {
  folder.Write("test.ini", "[s]\r\n5=a\r\nname = b \r\n\r\n2=\r\n[t]\r\n0=c\r\n[S]\r\n9=ignored duplicate section\r\n");
  const std::vector<std::pair<std::string, std::string>> expected{{"5", "a"}, {"name", "b"}, {"2", ""}};
  EXPECT_EQ(ini.ReadSectionEntries("S"), expected);
}

// A write replaces a value in place, appends a new key after the section's last line and keeps
// everything else of the file, comments and other sections included.
TEST_F(IniFileTest, WritesInPlaceAndAtTheEndOfTheSection) {
  folder.Write("test.ini",
               "; settings\n[A]\nkeep=1\nKey=old\nlast=2\n\n[B]\nx=y\n");
  ini.WriteString("a", "key", "new");
  ini.WriteString("A", "added", "3");
  ini.WriteString("C", "fresh", "4");
  EXPECT_EQ(folder.Read("test.ini"),
            "; settings\n[A]\nkeep=1\nkey=new\nlast=2\nadded=3\n\n[B]\nx=y\n\n[C]\nfresh=4\n");
}

TEST_F(IniFileTest, CreatesTheFileAndKeepsCarriageReturnLineEnds) {
  ini.WriteString("S", "k", "v");
  EXPECT_EQ(folder.Read("test.ini"), "[S]\nk=v\n");

  folder.Write("test.ini", "[S]\r\nk=v\r\n");
  ini.WriteString("S", "k2", "w");
  EXPECT_EQ(folder.Read("test.ini"), "[S]\r\nk=v\r\nk2=w\r\n");
}

// A write that cannot replace the file names it, leaves the file as it was and no temporary behind.
TEST_F(IniFileTest, FailedWriteReportsTheFileAndLeavesNoTrace) {
  IniFile inFolderThatIsMissing(folder.File("missing/test.ini"));
  EXPECT_THROW(
      try { inFolderThatIsMissing.WriteString("S", "k", "v"); } catch (const EIniFileError& e) {
        EXPECT_EQ(e.Message(), "Unable to write to " + folder.File("missing/test.ini"));
        throw;
      },
      EIniFileError);

  std::filesystem::create_directory(folder.File("test.ini"));
  EXPECT_THROW(ini.WriteString("S", "k", "v"), EIniFileError);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Folder()), {}), 1);
}

}  // namespace
}  // namespace relay
