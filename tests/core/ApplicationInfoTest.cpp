/*
 * Checks how a program's path becomes a title and a folder, and how an error message gets its
 * closing full stop.
 */
#include "core/ApplicationInfo.h"

#include <gtest/gtest.h>

namespace relay {
namespace {

// Only the last extension goes, and the first letter keeps its case: "proxy" stays "proxy".
TEST(ApplicationTitleTest, IsTheFileNameWithLowerCaseAfterTheFirstLetter) {
  struct Case {
    const char* path;
    const char* title;
  } cases[] = {
      {"/opt/relay/ProxyServer", "Proxyserver"},
      {"/opt/relay/ProxyServer.exe", "Proxyserver"},
      {"/opt/MY.RELAY.bin", "My.relay"},
      {"/opt/relay/proxy", "proxy"},
  };
  for (const auto& c : cases) EXPECT_EQ(ApplicationTitle(c.path), c.title) << c.path;
  // The folder keeps its trailing slash.
  EXPECT_EQ(ExecutableFolder("/opt/relay/ProxyServer"), "/opt/relay/");
}

// A full stop is added unless the text already ends in "." or a character below it.
TEST(ErrorBoxTextTest, AddsAFullStopWhereNeeded) {
  // "!" (0x21) and ")" (0x29) sort below "." (0x2E), "/" (0x2F) just above. The final byte 0xA9
  // must compare as unsigned; as a negative char it would get no stop.
  struct Case {
    const char* message;
    const char* text;
  } cases[] = {
      {"Unable to write to /x/ProxyServer.ini", "Unable to write to /x/ProxyServer.ini."},
      {"Done.", "Done."},
      {"Why!", "Why!"},
      {"(closed)", "(closed)"},
      {"Path /x/", "Path /x/."},
      {"Caf\xC3\xA9", "Caf\xC3\xA9."},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorBoxText(c.message), c.text) << c.message;
}

}  // namespace
}  // namespace relay
