// How the program reads its command line: which mode it runs in, and what it refuses.
#include <gtest/gtest.h>

#include "service/CommandLine.h"

namespace relay {
namespace {

using Mode = CommandLine::Mode;

// Each mode is chosen by its option; window-library arguments pass through untouched.
TEST(CommandLineTest, ChoosesTheMode) {
  // The row with both --service and --version expects kVersion, so a version request outranks
  // service mode. No option at all means the window.
  const struct {
    std::vector<std::string> arguments;
    Mode mode;
  } cases[] = {
      {{}, Mode::kWindow},
      {{"-platform", "offscreen"}, Mode::kWindow},
      {{"--service"}, Mode::kService},
      {{"--help"}, Mode::kHelp},
      {{"-h"}, Mode::kHelp},
      {{"--service", "--version"}, Mode::kVersion},
      {{"--version"}, Mode::kVersion},
  };
  // The arguments are printed with a failure, since every row shares this one line; EXPECT lets
  // the later rows run after a failed one.
  for (const auto& c : cases) EXPECT_EQ(ParseCommandLine(c.arguments).mode, c.mode) << testing::PrintToString(c.arguments);
}

// Service options in both spellings, with the defaults for what is not given.
TEST(CommandLineTest, ReadsServiceOptions) {
  const CommandLine defaults = ParseCommandLine({"--service"});
  EXPECT_EQ(defaults.service.settingsFile, "");
  EXPECT_EQ(defaults.service.passPhraseFile, "");
  EXPECT_EQ(defaults.service.logFile, "");
  EXPECT_EQ(defaults.service.listen.address, "0.0.0.0");
  EXPECT_EQ(defaults.service.listen.port, 8098);
  // Without --status there is no status address at all, not an empty one.
  EXPECT_FALSE(defaults.service.status);
  EXPECT_EQ(defaults.service.stopGraceSeconds, 30);

  // --settings stands before --service here, so whether an option lacks --service can only be
  // judged once all arguments are read.
  const CommandLine given = ParseCommandLine({"--settings", "/etc/r/ProxyServer.ini", "--service",
                                               "--pass-phrase-file=/etc/r/pass", "--log", "/var/log/r.log", "--listen",
                                               "127.0.0.1:0", "--status=127.0.0.1:8099", "--stop-grace", "5"});
  EXPECT_EQ(given.mode, Mode::kService);
  EXPECT_EQ(given.service.settingsFile, "/etc/r/ProxyServer.ini");
  EXPECT_EQ(given.service.passPhraseFile, "/etc/r/pass");
  EXPECT_EQ(given.service.logFile, "/var/log/r.log");
  EXPECT_EQ(given.service.listen.address, "127.0.0.1");
  // Port 0 is valid input and must be kept as 0, not replaced by the default 8098; binding to it
  // lets the system pick a free port.
  EXPECT_EQ(given.service.listen.port, 0);
  // ASSERT stops the test here, because the next lines dereference status.
  ASSERT_TRUE(given.service.status);
  EXPECT_EQ(given.service.status->address, "127.0.0.1");
  EXPECT_EQ(given.service.status->port, 8099);
  EXPECT_EQ(given.service.stopGraceSeconds, 5);
}

// A mistake on the command line is named, never silently ignored.
TEST(CommandLineTest, RefusesWhatItCannotUse) {
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"--service", "--frobnicate"}, "unknown option --frobnicate"},
      {{"--service", "extra"}, "unexpected argument extra"},
      {{"--service", "--settings"}, "--settings needs a value"},
      {{"--settings", "x.ini"}, "--settings, --pass-phrase-file, --log, --listen, --status and --stop-grace need --service"},
      {{"--service", "--listen", "8098"}, "expected ADDRESS:PORT, got \"8098\""},
      {{"--service", "--listen", ":8098"}, "expected ADDRESS:PORT, got \":8098\""},
      {{"--service", "--status", "127.0.0.1:65536"}, "\"65536\" is not a port number (0 to 65535) in \"127.0.0.1:65536\""},
      {{"--service", "--status", "127.0.0.1:"}, "\"\" is not a port number (0 to 65535) in \"127.0.0.1:\""},
      {{"--service", "--stop-grace", "-1"}, "--stop-grace takes whole seconds, not \"-1\""},
      {{"--service", "--stop-grace", "1.5"}, "--stop-grace takes whole seconds, not \"1.5\""},
      {{"--service", "--listen", "127.0.0.1:80x"}, "\"80x\" is not a port number (0 to 65535) in \"127.0.0.1:80x\""},
  };
  for (const auto& c : cases) {
    try {
      ParseCommandLine(c.arguments);
      // Reached only when nothing was thrown. The failure is recorded without leaving the loop, so
      // the remaining rows are still tried.
      ADD_FAILURE() << "accepted " << testing::PrintToString(c.arguments);
    } catch (const EUsageError& error) {
      // The whole text is compared, so rewording a message in the parser means changing its row
      // here too.
      EXPECT_EQ(error.Message(), c.message);
    }
  }
}

}  // namespace
}  // namespace relay
