// The log file as rotation tools and full disks treat it: opened anew at its path, and a line it
// cannot write counted and told of once.
#include <gtest/gtest.h>

#include <filesystem>
#include <utility>
#include <vector>

#include "log/RelayLog.h"
#include "support/TempFolder.h"

using namespace relay;

namespace {

#ifndef _WIN32  // Windows keeps an open file from being moved or deleted, and has no /dev/full

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// A log file moved away or deleted is made again at its path by a reopen; the lines after it go
// there, and a moved file keeps the lines before it.
TEST(RelayLogTest, AReopenMakesTheFileAgainAtItsPath) {
  for (const bool moved : {false, true}) {
    test::TempFolder folder;
    const std::string path = folder.File("ProxyServer.log");
    RelayLog log({path});
    LogNotice(LogLine("before"));
    if (moved) {
      std::filesystem::rename(path, folder.File("ProxyServer.log.old"));
    } else {
      std::filesystem::remove(path);
    }
    LogNotice(LogLine("lost"));
    log.Reopen();
    LogNotice(LogLine("after"));
    const std::string text = folder.Read("ProxyServer.log");
    EXPECT_EQ(Count(text, " info after\n"), 1u) << text;
    EXPECT_EQ(text.find("before"), std::string::npos) << text;
    if (moved) {
      EXPECT_EQ(Count(folder.Read("ProxyServer.log.old"), " info before\n"), 1u);
    }
  }
}

// Each line that cannot be written is counted; standard error and the owner are told once when
// writing stops working, and once when it works again (the file says so too).
TEST(RelayLogTest, WriteFailuresAreCountedAndToldOnce) {
  test::TempFolder folder;
  const std::string path = folder.File("ProxyServer.log");
  std::filesystem::create_symlink("/dev/full", path);
  std::vector<std::pair<bool, std::string>> told;
  RelayLog log({.filePath = path, .onFileTrouble = [&](bool failing, const std::string& line) {
                  told.emplace_back(failing, line);
                }});
  testing::internal::CaptureStderr();
  for (int i = 0; i < 3; ++i) LogNotice(LogLine("full"));
  const std::string standardError = testing::internal::GetCapturedStderr();
  EXPECT_EQ(log.WriteFailures(), 3u);
  EXPECT_EQ(Count(standardError, " error log-write-failed file=" + path + " why="), 1u) << standardError;
  EXPECT_EQ(Count(standardError, "No space left on device"), 1u) << standardError;
  ASSERT_EQ(told.size(), 1u);
  EXPECT_TRUE(told[0].first);

  std::filesystem::remove(path);
  log.Reopen();
  for (int i = 0; i < 2; ++i) LogNotice(LogLine("written"));
  EXPECT_EQ(log.WriteFailures(), 3u);
  ASSERT_EQ(told.size(), 2u);
  EXPECT_FALSE(told[1].first);
  EXPECT_EQ(told[1].second, "log-written-again file=" + path + " lost=3");
  const std::string text = folder.Read("ProxyServer.log");
  EXPECT_EQ(Count(text, " info written\n"), 2u) << text;
  EXPECT_EQ(Count(text, " info log-written-again file=" + path + " lost=3\n"), 1u) << text;
}

#endif

}  // namespace
