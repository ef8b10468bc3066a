#include "core/SettingsFile.h"

#include <gtest/gtest.h>

#include <functional>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "support/TempFolder.h"

namespace relay {
namespace {

using Servers = std::vector<std::string>;

class SettingsFileTest : public ::testing::Test {
 protected:
  test::TempFolder folder;
  SettingsFile settings{folder.Folder()};
};

// Without a file the defaults are complete paths in the program's folder; the first save creates it.
TEST_F(SettingsFileTest, MissingFileGivesDefaultsAndFirstSaveCreatesIt) {
  const StoredSettings loaded = settings.Load();
  EXPECT_EQ(loaded.clientCertFile, folder.File("Cert/kovahospitalcert.pem"));
  EXPECT_EQ(loaded.keyFile, folder.File("Cert/kovahospitalkey.pem"));
  EXPECT_EQ(loaded.rootCertFile, folder.File("Cert/publicrootca.pem"));
  EXPECT_TRUE(loaded.servers.empty());

  settings.Save(loaded);
  EXPECT_EQ(settings.FileName(), folder.File("ProxyServer.ini"));
  EXPECT_EQ(folder.Read("ProxyServer.ini"), "[CERTIFICATES]\nCLIENT=" + loaded.clientCertFile +
                                                "\nKEY=" + loaded.keyFile + "\nROOT=" + loaded.rootCertFile + "\n");
}

// Paths are saved as typed; server lines lose their surrounding blanks on the way back.
TEST_F(SettingsFileTest, SavedValuesComeBack) {
  settings.Save({"cert.pem", "../keys/key.pem", "/etc/root.pem", {"  https://a.example/soap  ", "b", "b"}});
  const StoredSettings loaded = settings.Load();
  EXPECT_EQ(loaded.clientCertFile, "cert.pem");
  EXPECT_EQ(loaded.keyFile, "../keys/key.pem");
  EXPECT_EQ(loaded.rootCertFile, "/etc/root.pem");
  EXPECT_EQ(loaded.servers, (Servers{"https://a.example/soap", "b", "b"}));
}

// Hand-edited keys are read in file order; a save writes keys 0.. and deletes nothing.
TEST_F(SettingsFileTest, HandEditedServerKeysAreKeptAndComeBackTwice) {
  folder.Write("ProxyServer.ini", "[SERVERS]\n5=a\n2=b\n");
  StoredSettings loaded = settings.Load();
  EXPECT_EQ(loaded.servers, (Servers{"a", "b"}));

  settings.Save(loaded);
  EXPECT_EQ(settings.Load().servers, (Servers{"a", "b", "a", "b"}));
}

// The hand-written sections come back as written, and a save leaves them alone.
TEST_F(SettingsFileTest, HandWrittenSectionsAreReadAndKept) {
  folder.Write("ProxyServer.ini", "[LISTENER]\nALLOW=10.0.0.0/8\n[UPSTREAM]\nSESSIONREUSE=1\n");
  StoredSettings loaded = settings.Load();
  EXPECT_EQ(loaded.allowedSources, "10.0.0.0/8");
  EXPECT_EQ(loaded.sessionReuse, "1");
  settings.Save(loaded);
  EXPECT_EQ(settings.Load().sessionReuse, "1");
  EXPECT_EQ(settings.Load().allowedSources, "10.0.0.0/8");
}

TEST_F(SettingsFileTest, EmptyServerValueIsAnEmptyLine) {
  folder.Write("ProxyServer.ini", "[servers]\n0=a\n3=\n4=c\n");
  EXPECT_EQ(settings.Load().servers, (Servers{"a", "", "c"}));
}

TEST_F(SettingsFileTest, SaveFailureNamesTheFile) {
  SettingsFile unwritable(folder.File("missing/"));
  try {
    unwritable.Save(unwritable.Load());
    FAIL() << "saved into a missing folder";
  } catch (const EIniFileError& e) {
    EXPECT_EQ(e.Message(), "Unable to write to " + folder.File("missing/ProxyServer.ini"));
  }
}

// A settings file that is there but no regular file is refused by name, for reading and for saving,
// and never opened: a FIFO would hold the open until someone writes to it.
TEST_F(SettingsFileTest, RefusesWhatIsNoRegularFile) {
  const struct {
    std::string file, kind;
  } cases[] = {
      {folder.File("folder.ini"), "a folder"},
#ifndef _WIN32
      {folder.File("fifo.ini"), "a FIFO"},
#endif
  };
  std::filesystem::create_directory(folder.File("folder.ini"));
#ifndef _WIN32
  ASSERT_EQ(::mkfifo(folder.File("fifo.ini").c_str(), 0600), 0);
#endif
  for (const auto& c : cases) {
    SettingsFile file(folder.Folder(), c.file);
    const std::string message = "The settings file " + c.file + " is " + c.kind + ", not a regular file.";
    const std::function<void()> uses[] = {[&] { file.Load(); }, [&] { file.Save(StoredSettings{}); }};
    for (const auto& use : uses) {
      try {
        use();
        ADD_FAILURE() << c.file << " was used";
      } catch (const ESettingsFileError& error) {
        EXPECT_EQ(error.Message(), message);
      }
    }
  }
}

}  // namespace
}  // namespace relay
