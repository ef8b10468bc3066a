// The start checks of certificate dates, with certificates made for the purpose.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "core/CertificateIdentity.h"
#include "core/SettingsFile.h"
#include "core/StartCheck.h"
#include "support/TempFolder.h"
#include "log/RelayLog.h"
#include "support/DatedCertificate.h"
#include "support/TestPaths.h"

namespace relay {
namespace {

using namespace std::chrono_literals;
using test::CertPath;

constexpr std::chrono::seconds kDay = 24h;

std::string Date(long long aSeconds) {
  const std::time_t time = static_cast<std::time_t>(aSeconds);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", std::gmtime(&time));
  return text;
}

RelaySettings Settings(const std::string& aClient, const std::string& aRoot = CertPath("ca.pem")) {
  return {{"https://127.0.0.1:1/soap"}, aClient, CertPath("client.key"), "", aRoot};
}

// A client certificate outside its validity is refused with the date that rules it out; so is a
// root file none of whose certificates is valid today.
TEST(StartCheckTest, RefusesCertificatesOutsideTheirDates) {
  test::TempFolder folder;
  const std::string expired = folder.File("expired.pem"), early = folder.File("early.pem");
  const long long expiredOn = test::WriteDatedCertificate(expired, "H12345678 GENERAL HOSPITAL", -60 * kDay, -kDay);
  test::WriteDatedCertificate(early, "H12345678 GENERAL HOSPITAL", 2 * kDay, 60 * kDay);
  const long long validFrom = static_cast<long long>(std::time(nullptr)) + 2 * kDay.count();
  const struct {
    RelaySettings settings;
    std::string message;
  } cases[] = {
      {Settings(expired), "The client certificate expired on " + Date(expiredOn) + "."},
      {Settings(early), "The client certificate is not valid before " + Date(validFrom) + "."},
      {Settings(CertPath("client.pem"), expired), "None of the root certificates in \"" + expired + "\" is valid today."},
  };
  for (const auto& c : cases) {
    try {
      CheckRelayStart(c.settings);
      ADD_FAILURE() << c.message;
    } catch (const ERelaySettingsError& error) {
      EXPECT_EQ(error.Message(), c.message);
    }
  }
}

// A client certificate that ends within the warning days is accepted, and the log says how many
// days it has left and when it ends.
TEST(StartCheckTest, WarnsOfACertificateNearItsEnd) {
  test::TempFolder folder;
  const std::string soon = folder.File("soon.pem");
  const long long end = test::WriteDatedCertificate(soon, "H12345678 GENERAL HOSPITAL", -kDay, 5 * kDay);
  RelayLog log({folder.File("ProxyServer.log")});
  const RelayIdentity identity = CheckRelayStart(Settings(soon));
  EXPECT_EQ(std::chrono::system_clock::to_time_t(identity.clientNotAfter), end);
  EXPECT_GT(identity.rootNotAfter, std::chrono::system_clock::now());
  LogCertificateExpiry(identity);
  EXPECT_NE(folder.Read("ProxyServer.log")
                .find("certificate-expiring certificate=client days=5 not-after=" + Date(end)),
            std::string::npos)
      << folder.Read("ProxyServer.log");

  const RelayIdentity lasting = CheckRelayStart(Settings(CertPath("client.pem")));
  LogCertificateExpiry(lasting);
  const std::string text = folder.Read("ProxyServer.log");
  EXPECT_EQ(text.find("certificate-expiring"), text.rfind("certificate-expiring"));  // the near one only
}

// Only the roots valid today give the root file's end, wherever they stand in it, and the start
// goes on: a root not yet begun is passed over, and an ended one is named in the log, though not
// by the client certificate's reminder.
TEST(StartCheckTest, RootsValidTodayGiveTheRootsEnd) {
  test::TempFolder folder;
  const long long endedOn =
      test::WriteDatedCertificate(folder.File("ended.pem"), "Relay Old Root", -400 * kDay, -9 * kDay);
  test::WriteDatedCertificate(folder.File("early.pem"), "Relay Next Root", 2 * kDay, 60 * kDay);
  folder.Write("roots.pem",
               folder.Read("early.pem") + LoadFileToMemory(CertPath("ca.pem")) + folder.Read("ended.pem"));
  RelayLog log({folder.File("ProxyServer.log")});

  const RelayIdentity identity = CheckRelayStart(Settings(CertPath("client.pem"), folder.File("roots.pem")));
  EXPECT_EQ(identity.rootNotAfter, CheckRelayStart(Settings(CertPath("client.pem"))).rootNotAfter);
  LogEndedRoots(identity);
  LogCertificateExpiry(identity);
  const std::string text = folder.Read("ProxyServer.log");
  const std::string line = "certificate-expired certificate=root subject=\"CN=Relay Old Root\" not-after=" + Date(endedOn);
  EXPECT_NE(text.find(line), std::string::npos) << text;
  EXPECT_EQ(text.find("certificate-expired"), text.rfind("certificate-expired")) << text;
}

}  // namespace
}  // namespace relay

namespace relay {
namespace {

// A certificate, key or root file that is no regular file is refused by name before it is opened:
// a FIFO would hold the start, or the reload, until someone writes to it.
TEST(StartCheckTest, RefusesCertificateFilesThatAreNoRegularFiles) {
  test::TempFolder folder;
  const std::string fifo = folder.File("key.pem");
  RelaySettings fifoKey = Settings(CertPath("client.pem"));
  fifoKey.keyFile = fifo;
  const struct {
    RelaySettings settings;
    std::string message;
  } cases[] = {
      {Settings(folder.Folder()),
       "Client certificate file \"" + folder.Folder() + "\" is a folder, not a regular file."},
#ifndef _WIN32
      {fifoKey, "Key file \"" + fifo + "\" is a FIFO, not a regular file."},
      {Settings(CertPath("client.pem"), "/dev/null"),
       "Root certificate file \"/dev/null\" is a device, not a regular file."},
#endif
  };
#ifndef _WIN32
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
#endif
  for (const auto& c : cases) {
    try {
      CheckRelayStart(c.settings);
      ADD_FAILURE() << c.message;
    } catch (const ERelaySettingsError& error) {
      EXPECT_EQ(error.Message(), c.message);
    }
  }
}

// Session reuse is on for "1" only; a value that is neither 0 nor 1 refuses the start, naming it.
TEST(StartCheckTest, SessionReuseIsZeroOrOne) {
  for (const char* off : {"", "0", " 0 "}) EXPECT_FALSE(CheckSessionReuse(off)) << off;
  EXPECT_TRUE(CheckSessionReuse(" 1"));
  for (const char* bad : {"yes", "2", "on"}) {
    try {
      CheckSessionReuse(bad);
      ADD_FAILURE() << bad;
    } catch (const ERelaySettingsError& error) {
      EXPECT_EQ(error.Message(), std::string("The session reuse setting ([UPSTREAM] SESSIONREUSE) is \"") + bad +
                                     "\"; it may be 0 or 1.");
    }
  }
}


// An ALLOW line lets in what it names and nothing else: a line with no source in it refuses the
// start rather than letting everyone in, a long line is read whole (cut short, its last network
// would widen), and the log names how many are allowed and the first few.
TEST(StartCheckTest, AllowedSourcesAreReadWholeOrRefused) {
  EXPECT_TRUE(CheckAllowedSources(std::nullopt).empty());
  EXPECT_EQ(AllowedSourcesText({}), "every source");
  for (const char* none : {"", " ", ",, ,"}) {
    try {
      CheckAllowedSources(std::string(none));
      ADD_FAILURE() << '"' << none << '"';
    } catch (const ERelaySettingsError& error) {
      EXPECT_EQ(error.Message(), "The [LISTENER] ALLOW line allows no source; remove the line to allow every source.");
    }
  }

  test::TempFolder folder;
  std::string list;
  while (list.size() < 3000) list += "10.1.2.3, ";
  list += "127.255.0.0/16";
  folder.Write("ProxyServer.ini", "[LISTENER]\nALLOW=" + list + "\n");
  const auto sources = CheckAllowedSources(SettingsFile(folder.Folder()).Load().allowedSources);
  const auto allowed = [&](const char* anAddress) {
    const auto address = boost::asio::ip::make_address(anAddress);
    return std::any_of(sources.begin(), sources.end(), [&](const SourceNetwork& n) { return n.Contains(address); });
  };
  EXPECT_TRUE(allowed("127.255.9.9"));
  EXPECT_FALSE(allowed("127.0.0.1"));
  EXPECT_EQ(AllowedSourcesText(sources), std::to_string(sources.size()) + ": 10.1.2.3, 10.1.2.3, 10.1.2.3, ...");
  EXPECT_EQ(AllowedSourcesText(CheckAllowedSources(std::string("10.0.0.0/8 ::ffff:127.0.0.1"))),
            "2: 10.0.0.0/8, 127.0.0.1");
}

}  // namespace
}  // namespace relay
