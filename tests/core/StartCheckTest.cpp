// The start checks of certificate dates, with certificates made for the purpose.
#include <gtest/gtest.h>

#include <ctime>
#ifndef _WIN32
#include <sys/stat.h>
#endif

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

TRelaySettings Settings(const std::string& aClient, const std::string& aRoot = CertPath("ca.pem")) {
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
    TRelaySettings settings;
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
  const TRelayIdentity identity = CheckRelayStart(Settings(soon));
  EXPECT_EQ(std::chrono::system_clock::to_time_t(identity.clientNotAfter), end);
  EXPECT_GT(identity.rootNotAfter, std::chrono::system_clock::now());
  LogCertificateExpiry(identity);
  EXPECT_NE(folder.Read("ProxyServer.log")
                .find("certificate-expiring certificate=client days=5 not-after=" + Date(end)),
            std::string::npos)
      << folder.Read("ProxyServer.log");

  const TRelayIdentity lasting = CheckRelayStart(Settings(CertPath("client.pem")));
  LogCertificateExpiry(lasting);
  const std::string text = folder.Read("ProxyServer.log");
  EXPECT_EQ(text.find("certificate-expiring"), text.rfind("certificate-expiring"));  // the near one only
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
  TRelaySettings fifoKey = Settings(CertPath("client.pem"));
  fifoKey.keyFile = fifo;
  const struct {
    TRelaySettings settings;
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

}  // namespace
}  // namespace relay
