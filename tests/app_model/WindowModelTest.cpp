#include "app/WindowModel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <regex>

#include "RecordingView.h"
#include "WindowModelPeer.h"
#include "client/CertificateDates.h"
#include "client/UpstreamTLS.h"
#include "contract/RelaySettings.h"
#include "platform/BuildSettings.h"
#include "platform/OpenSSLVersion.h"
#include "support/DatedCertificate.h"
#include "support/HttpRelayServer.h"
#include "support/HttpTestClient.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

namespace relay {
namespace {
using namespace std::chrono_literals;
using C = WindowControl;

class WindowModelTest : public ::testing::Test {
 protected:
  // The model as the program makes it, with its executable in the test's own folder.
  WindowModel& Model() {
    if (!fModel) {
      fModel = std::make_unique<WindowModel>(folder.File("ProxyServer"), folder.Folder(), view);
      // An ephemeral port keeps tests apart from each other and from a relay running here.
      WindowModelPeer::Listener(*fModel).SetPort(0);
      fModel->Create();
    }
    return *fModel;
  }
  // Closes the window; the next Model() starts the program again with a fresh view.
  void Restart() {
    fModel.reset();
    view = {};
  }
  HTTPEndpoint& Listener() { return WindowModelPeer::Listener(Model()); }
  RelayConfigPtr Config() { return WindowModelPeer::RelayOf(Model()).Config(); }
  void SetRegisteredCode(const std::string& code) {
    WindowModelPeer::RelayOf(Model()).Update([&](RelayConfig& config) { config.registeredHospitalCode = code; });
  }

  // As the operator types into an entry: the view shows it and reports the edit.
  void Type(C entry, const std::string& text) {
    Model().TextChanged(entry, text);
    view.text[entry] = text;
  }
  std::string Text(C control) {
    Model();
    return view.text[control];
  }
  void StartStop() { Model().StartStopClick(); }

  // Copies a generated certificate into the test folder and names it in the window.
  void UseCertificate(const std::string& source) {
    std::filesystem::copy_file(test::CertPath(source), folder.File("client.pem"),
                               std::filesystem::copy_options::overwrite_existing);
    Type(C::fileClientPEM, folder.File("client.pem"));
  }
  // Settings every start check accepts, with one server line.
  void UseWorkingSettings(const std::string& server = "https://a.example/soap") {
    UseCertificate("client.pem");
    Type(C::fileKeyPEM, test::CertPath("client.key"));
    Type(C::fileRootPEM, test::CertPath("ca.pem"));
    Type(C::Edit1, server);
    Model().AddServerClick();
  }
  void Start() {
    StartStop();
    ASSERT_TRUE(view.errors.empty()) << view.errors.front().text;
    ASSERT_TRUE(Listener().Active());
  }
  void ExpectStopped() {
    EXPECT_FALSE(Listener().Active());
    EXPECT_EQ(Text(C::Label2), "Server not running");
    EXPECT_EQ(Text(C::BitBtn1), "Start Server");
    for (C control : kLockedWhileListening) EXPECT_TRUE(view.Enabled(control)) << static_cast<int>(control);
    EXPECT_FALSE(view.Visible(C::lblUnencrypted));
  }
  void ExpectListening() {
    EXPECT_TRUE(Listener().Active());
    EXPECT_NE(Listener().Port(), 0);
    EXPECT_EQ(Text(C::Label2), "Server started... Listening on Port " + std::to_string(Listener().Port()));
    EXPECT_EQ(Text(C::BitBtn1), "Stop");
    for (C control : kLockedWhileListening) EXPECT_FALSE(view.Enabled(control)) << static_cast<int>(control);
    EXPECT_TRUE(view.Enabled(C::z));
    EXPECT_TRUE(view.Enabled(C::BitBtn1));
  }

  test::TempFolder folder;
  test::RecordingView view;

 private:
  std::unique_ptr<WindowModel> fModel;
};

// Program start shows the captions and the default paths, with nothing written; the relay's
// settings hold the paths at once.
TEST_F(WindowModelTest, StartsStoppedWithTheDefaults) {
  Model();
  EXPECT_EQ(Text(C::ProxyFormMain), "Qovix Proxy Server - Version 1.0.0");
  EXPECT_EQ(Text(C::Edit1), build::kDefaultUpstreamUrl);
  EXPECT_EQ(Text(C::fileClientPEM), folder.File("Cert/kovahospitalcert.pem"));
  EXPECT_EQ(Text(C::fileKeyPEM), folder.File("Cert/kovahospitalkey.pem"));
  EXPECT_EQ(Text(C::fileRootPEM), folder.File("Cert/publicrootca.pem"));
  EXPECT_EQ(Text(C::memServers), "");
  EXPECT_EQ(Text(C::lblCertSubject), "");
  EXPECT_EQ(Text(C::lblSessionReuse), "Every call makes a full TLS handshake (" + OpenSSLVersion() + ")");
  EXPECT_EQ(Text(C::lblUnencrypted), "Sends unencrypted: a server line is a plain http:// address");
  EXPECT_FALSE(view.Visible(C::lblCertExpiry));
  ExpectStopped();
  EXPECT_TRUE(view.switched.empty());
  EXPECT_TRUE(view.errors.empty());
  EXPECT_FALSE(std::filesystem::exists(folder.File("ProxyServer.ini")));

  const RelaySettings settings = Config()->settings;
  EXPECT_TRUE(settings.servers.empty());
  EXPECT_EQ(settings.clientCertFile, folder.File("Cert/kovahospitalcert.pem"));
  EXPECT_EQ(settings.keyFile, folder.File("Cert/kovahospitalkey.pem"));
  EXPECT_EQ(settings.rootCertFile, folder.File("Cert/publicrootca.pem"));
}

// The settings file's servers (in file order, every value) and paths are shown and taken.
TEST_F(WindowModelTest, StartsWithTheSettingsFile) {
  folder.Write("ProxyServer.ini", "[SERVERS]\n5=https://a.example/soap\n2=  b  \n3=\n[CERTIFICATES]\nclient=c.pem\nKEY='k.pem'\n");
  EXPECT_EQ(Text(C::memServers), "https://a.example/soap\nb\n");
  EXPECT_EQ(Text(C::fileClientPEM), "c.pem");
  EXPECT_EQ(Text(C::fileKeyPEM), "k.pem");
  EXPECT_EQ(Text(C::fileRootPEM), folder.File("Cert/publicrootca.pem"));
  EXPECT_EQ(Config()->settings.servers, (std::vector<std::string>{"https://a.example/soap", "b", ""}));
  EXPECT_EQ(Config()->settings.clientCertFile, "c.pem");
}

// Start refuses settings with which no call could work, in a box titled after the program that
// says why: nothing listens, nothing is locked, no hospital code is registered.
TEST_F(WindowModelTest, StartRefusesSettingsThatCannotWork) {
  const std::string expired = folder.File("expired.pem");
  const auto expiredOn = std::chrono::system_clock::time_point(
      std::chrono::seconds(test::WriteDatedCertificate(expired, "H12345678 GENERAL HOSPITAL", -48h, -24h)));
  const std::string cert = test::CertPath("client.pem"), key = test::CertPath("client.key"),
                    root = test::CertPath("ca.pem"), missing = folder.File("missing.pem");
  const std::string certificates = "[CERTIFICATES]\nCLIENT=" + cert + "\nKEY=" + key + "\nROOT=" + root + "\n";
  const std::string server = "[SERVERS]\n0=https://a.example/soap\n";
  struct Case {
    const char* name;
    std::string ini;  // empty: the settings file cannot be written
    std::string passPhrase;
    std::string message;
  };
  const Case cases[] = {
      {"settings file cannot be saved", "", "",
       "The settings file " + folder.File("ProxyServer.ini") + " is a folder, not a regular file."},
      {"missing certificate", "[CERTIFICATES]\nCLIENT=" + missing + "\n" + server, "",
       "Cannot open file \"" + missing + "\". No such file or directory."},
      {"wrong pass phrase", "[CERTIFICATES]\nCLIENT=" + cert + "\nKEY=" + test::CertPath("client-enc.key") +
                                "\nROOT=" + root + "\n" + server,
       "wrong", "The key file does not open with this pass phrase."},
      {"key of another certificate", "[CERTIFICATES]\nCLIENT=" + cert + "\nKEY=" + test::CertPath("other-client.key") +
                                         "\nROOT=" + root + "\n" + server,
       "", "The key does not belong to the client certificate."},
      {"expired certificate", "[CERTIFICATES]\nCLIENT=" + expired + "\nKEY=" + key + "\nROOT=" + root + "\n" + server,
       "", "The client certificate expired on " + DateText(expiredOn) + "."},
      {"no server", certificates, "", "Add at least one https:// server."},
      {"a line without scheme", certificates + server + "1=127.0.0.1:47001/soap\n", "",
       "The server line \"127.0.0.1:47001/soap\" is neither an https:// nor an http:// address."},
      {"session reuse neither 0 nor 1", certificates + server + "[UPSTREAM]\nSESSIONREUSE=yes\n", "",
       "The session reuse setting ([UPSTREAM] SESSIONREUSE) is \"yes\"; it may be 0 or 1."},
      {"an ALLOW line that allows no source", certificates + server + "[LISTENER]\nALLOW=\n", "",
       "The [LISTENER] ALLOW line allows no source; remove the line to allow every source."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(folder.File("ProxyServer.ini"));
    if (c.ini.empty()) {
      std::filesystem::create_directory(folder.File("ProxyServer.ini"));
    } else {
      folder.Write("ProxyServer.ini", c.ini);
    }
    Restart();
    SetRegisteredCode("BEFORE");
    view.errors.clear();  // a settings file that cannot be read is already told of at program start
    Type(C::edtPemKeyPhrase, c.passPhrase);
    StartStop();

    ASSERT_EQ(view.errors.size(), 1u);
    EXPECT_EQ(view.errors[0].title, "Proxyserver");
    EXPECT_EQ(view.errors[0].text, c.message);
    ExpectStopped();
    EXPECT_TRUE(view.switched.empty());
    EXPECT_EQ(Text(C::lblCertSubject), "");
    EXPECT_EQ(Config()->registeredHospitalCode, c.ini.empty() ? "BEFORE" : "");
  }
}

// Start saves the settings, shows whom the certificate is registered to and locks the nine
// controls in their order; the listener answers.
TEST_F(WindowModelTest, StartListensAndLocksTheControlsInOrder) {
  UseWorkingSettings();
  Start();

  ExpectListening();
  std::vector<std::pair<C, bool>> locked;
  for (C control : kLockedWhileListening) locked.emplace_back(control, false);
  EXPECT_EQ(view.switched, locked);
  EXPECT_EQ(Text(C::lblCertSubject), "H12345678 GENERAL HOSPITAL");
  EXPECT_FALSE(view.Visible(C::lblCertExpiry));
  EXPECT_FALSE(view.Visible(C::lblUnencrypted));
  EXPECT_EQ(Config()->registeredHospitalCode, "H12345678");
  EXPECT_EQ(folder.Read("ProxyServer.ini"), "[CERTIFICATES]\nCLIENT=" + folder.File("client.pem") +
                                                "\nKEY=" + test::CertPath("client.key") +
                                                "\nROOT=" + test::CertPath("ca.pem") +
                                                "\n\n[SERVERS]\n0=https://a.example/soap\n");
  EXPECT_EQ(test::Get(Listener().Port(), "/SOAP").status, 200);
}

// Stop saves again, reads the certificate named now, and unlocks the controls in the same order.
TEST_F(WindowModelTest, StopReadsTheCertificateAndUnlocks) {
  UseWorkingSettings();
  Start();
  const int port = Listener().Port();
  Type(C::Edit1, "https://late.example/soap");
  Model().AddServerClick();
  UseCertificate("other-client.pem");
  view.switched.clear();
  StartStop();

  ASSERT_TRUE(view.errors.empty()) << view.errors.front().text;
  ExpectStopped();
  std::vector<std::pair<C, bool>> unlocked;
  for (C control : kLockedWhileListening) unlocked.emplace_back(control, true);
  EXPECT_EQ(view.switched, unlocked);
  EXPECT_THROW(test::Get(port, "/SOAP"), std::runtime_error);  // nothing listens there
  EXPECT_EQ(Text(C::lblCertSubject), "H99999999 OTHER HOSPITAL");
  EXPECT_EQ(Config()->registeredHospitalCode, "H99999999");
  EXPECT_NE(folder.Read("ProxyServer.ini").find("[SERVERS]\n0=https://a.example/soap\n1=https://late.example/soap\n"),
            std::string::npos);
}

// A certificate that cannot be read on Stop is reported and the relay keeps listening.
TEST_F(WindowModelTest, StopWithTheCertificateDeletedKeepsListening) {
  UseWorkingSettings();
  Start();
  std::filesystem::remove(folder.File("client.pem"));
  view.switched.clear();
  StartStop();

  ASSERT_EQ(view.errors.size(), 1u);
  EXPECT_EQ(view.errors[0].title, "Proxyserver");
  EXPECT_EQ(view.errors[0].text, "Cannot open file \"" + folder.File("client.pem") + "\". No such file or directory.");
  ExpectListening();
  EXPECT_TRUE(view.switched.empty());
  EXPECT_EQ(Text(C::lblCertSubject), "");
  EXPECT_EQ(Config()->registeredHospitalCode, "");
}

// Start reads session reuse from the settings file and says under the server list what it does.
TEST_F(WindowModelTest, StartShowsSessionReuse) {
  UseWorkingSettings();
  folder.Write("ProxyServer.ini", "[UPSTREAM]\nSESSIONREUSE=1\n");
  Start();
  EXPECT_EQ(Text(C::lblSessionReuse), "TLS sessions are resumed with each server ([UPSTREAM] SESSIONREUSE=1) (" + OpenSSLVersion() + ")");
  EXPECT_TRUE(Config()->settings.sessionReuse);
  EXPECT_NE(Config()->sessions, nullptr);
}

// Add appends the line as typed and empties the field; a blank field is left as it is, and a
// line that is no https or http address is refused with the reason and kept in the field.
TEST_F(WindowModelTest, AddAppendsAGoodLineOnly) {
  struct Case {
    const char* typed;
    const char* servers;
    const char* fieldAfter;
    const char* error;
  } cases[] = {
      {"", "", "", nullptr},
      {"  \t", "", "  \t", nullptr},
      {"ftp://claims.example/soap", "", "ftp://claims.example/soap",
       "The server line \"ftp://claims.example/soap\" is neither an https:// nor an http:// address."},
      {"https://", "", "https://", "The server line \"https://\" is not a valid address."},
      {"  https://a.example/soap  ", "  https://a.example/soap  ", "", nullptr},
      {"HTTP://b", "  https://a.example/soap  \nHTTP://b", "", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.typed + "\"");
    view.errors.clear();
    Type(C::Edit1, c.typed);
    Model().AddServerClick();
    EXPECT_EQ(Text(C::memServers), c.servers);
    EXPECT_EQ(Text(C::Edit1), c.fieldAfter);
    if (c.error) {
      ASSERT_EQ(view.errors.size(), 1u);
      EXPECT_EQ(view.errors[0].title, "Proxyserver");
      EXPECT_EQ(view.errors[0].text, c.error);
    } else {
      EXPECT_TRUE(view.errors.empty());
    }
  }
  EXPECT_EQ(Config()->settings.servers, (std::vector<std::string>{"  https://a.example/soap  ", "HTTP://b"}));
}

// While listening with a plain http server line the window says that it sends unencrypted.
TEST_F(WindowModelTest, MarksARelayThatSendsUnencrypted) {
  UseWorkingSettings();
  Start();
  EXPECT_FALSE(view.Visible(C::lblUnencrypted));
  Type(C::Edit1, "  HTTP://plain.example/soap");
  Model().AddServerClick();
  EXPECT_TRUE(view.Visible(C::lblUnencrypted));
  StartStop();
  EXPECT_FALSE(view.Visible(C::lblUnencrypted));
  Start();
  EXPECT_TRUE(view.Visible(C::lblUnencrypted));
}

// A file chosen in a browse dialog fills the entry of its button, and the relay takes it.
TEST_F(WindowModelTest, AChosenFileFillsTheEntryOfItsButton) {
  const struct {
    C button, entry;
    std::string RelaySettings::*field;
  } cases[] = {{C::SpeedButton1, C::fileClientPEM, &RelaySettings::clientCertFile},
               {C::SpeedButton2, C::fileKeyPEM, &RelaySettings::keyFile},
               {C::SpeedButton3, C::fileRootPEM, &RelaySettings::rootCertFile}};
  for (const auto& c : cases) {
    const std::string chosen = folder.File("chosen-" + std::to_string(static_cast<int>(c.button)) + ".pem");
    Model().FileChosen(c.button, chosen);
    EXPECT_EQ(Text(c.entry), chosen);
    EXPECT_EQ(Config()->settings.*c.field, chosen);
  }
  EXPECT_TRUE(view.errors.empty());
}

// Within thirty days of its end the certificate's days left are shown under whom it names.
TEST_F(WindowModelTest, ShowsTheDaysACertificateHasLeft) {
  const struct {
    std::chrono::hours left;
    const char* shown;  // nullptr: no expiry line
  } cases[] = {{5 * 24h, "The certificate expires in 5 days, on "},
               {24h, "The certificate expires in 1 day, on "},
               {60 * 24h, nullptr}};
  UseWorkingSettings();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.left.count());
    const auto notAfter = std::chrono::system_clock::time_point(std::chrono::seconds(
        test::WriteDatedCertificate(folder.File("dated.pem"), "H12345678 GENERAL HOSPITAL", -1h, c.left)));
    Type(C::fileClientPEM, folder.File("dated.pem"));
    Start();
    EXPECT_EQ(Text(C::lblCertSubject), "H12345678 GENERAL HOSPITAL");
    if (c.shown) {
      EXPECT_TRUE(view.Visible(C::lblCertExpiry));
      EXPECT_EQ(Text(C::lblCertExpiry),
                c.shown + DateText(notAfter) + ": install its successor before then.");
    } else {
      EXPECT_FALSE(view.Visible(C::lblCertExpiry));
    }
    StartStop();
    EXPECT_FALSE(view.Visible(C::lblCertExpiry));
  }
}

// A renewed certificate that calls present while listening is shown, with its days left.
TEST_F(WindowModelTest, FollowsARenewedCertificateWhileListening) {
  UseWorkingSettings();
  Start();
  Model().Refresh();
  EXPECT_FALSE(view.Visible(C::lblCertExpiry));

  const auto notAfter = std::chrono::system_clock::time_point(std::chrono::seconds(
      test::WriteDatedCertificate(folder.File("client.pem"), "H12345678 GENERAL HOSPITAL", -1h, 5 * 24h)));
  // What the next relayed call does before it connects.
  const RelayConfigPtr config = Config();
  UpstreamTLS handler = MakeUpstreamTLS(config->settings, config->contexts.get());
  ASSERT_EQ(config->certificate->Refusal(handler, config->registeredHospitalCode), "");
  Model().Refresh();

  EXPECT_EQ(Text(C::lblCertSubject), "H12345678 GENERAL HOSPITAL");
  EXPECT_TRUE(view.Visible(C::lblCertExpiry));
  EXPECT_EQ(Text(C::lblCertExpiry),
            "The certificate expires in 5 days, on " + DateText(notAfter) + ": install its successor before then.");
}

// The calls table is drawn from the bounded record on a refresh, once however many calls ended
// since the last, and not at all when none did; the servers table only when a row changed.
TEST_F(WindowModelTest, TablesAreRedrawnOnlyWhenTheyChanged) {
  UseWorkingSettings();
  Start();
  ASSERT_EQ(view.Drawn(C::lvServers), 1);
  EXPECT_EQ(view.rows[C::lvServers], (std::vector<TableRow>{{"https://a.example/soap", "never", "up", "none"}}));
  Model().Refresh();
  EXPECT_EQ(view.Drawn(C::lvRecentCalls), 0);

  auto refusedCall = [&](int i) {
    test::PostSoap(Listener().Port(), "GetUploadedClaimsMap", {{"pHospitalCode", "H-" + std::to_string(i)}});
  };
  for (int i = 0; i < 20; ++i) refusedCall(i);
  EXPECT_EQ(view.Drawn(C::lvRecentCalls), 0);  // nothing is drawn between refreshes
  Model().Refresh();
  ASSERT_EQ(view.Drawn(C::lvRecentCalls), 1);
  const std::vector<TableRow>& rows = view.rows[C::lvRecentCalls];
  ASSERT_EQ(rows.size(), 20u);
  ASSERT_EQ(rows[0].size(), kRecentCallColumns.size());
  EXPECT_TRUE(std::regex_match(rows[0][0], std::regex(R"(\d\d:\d\d:\d\d)"))) << rows[0][0];
  EXPECT_EQ(rows[0][1], "GetUploadedClaimsMap");
  EXPECT_EQ(rows[0][2], "H-19");  // the newest first
  EXPECT_TRUE(std::regex_match(rows[0][3], std::regex(R"(\d+ ms)"))) << rows[0][3];
  EXPECT_EQ(rows[0][4], "refused: hospital code is not the registered one");
  EXPECT_EQ(rows[19][2], "H-0");

  Model().Refresh();
  Model().Refresh();
  EXPECT_EQ(view.Drawn(C::lvRecentCalls), 1);
  EXPECT_EQ(view.Drawn(C::lvServers), 1);

  refusedCall(20);
  Model().Refresh();
  EXPECT_EQ(view.Drawn(C::lvRecentCalls), 2);
  EXPECT_EQ(view.rows[C::lvRecentCalls][0][2], "H-20");
  EXPECT_EQ(view.Drawn(C::lvServers), 1);
}

}  // namespace
}  // namespace relay
