// What a file is, found without opening it.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "platform/Files.h"
#include "support/TempFolder.h"

using namespace relay;

// Only what is there and no regular file has a kind; a FIFO is named without waiting for a writer.
TEST(Files, NamesWhatIsNoRegularFile) {
  test::TempFolder folder;
  folder.Write("plain.ini", "[SERVERS]\n");
  const struct {
    std::string file, kind;
  } cases[] = {
      {folder.File("plain.ini"), ""},
      {folder.File("missing.ini"), ""},
      {folder.Folder(), "a folder"},
#ifndef _WIN32
      {folder.File("fifo"), "a FIFO"},
      {"/dev/null", "a device"},
#endif
  };
#ifndef _WIN32
  ASSERT_EQ(::mkfifo(folder.File("fifo").c_str(), 0600), 0);
#endif
  for (const auto& c : cases) EXPECT_EQ(NonRegularFileKind(c.file), c.kind) << c.file;
}
