#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <memory>

#include "QtWindowPeer.h"
#include "client/RelayChannel.h"
#include "log/RelayLog.h"
#include "support/TempFolder.h"
#include "contract/RelaySettings.h"
#include "platform/BuildSettings.h"
#include "platform/OpenSSLVersion.h"
#include "platform/StringUtils.h"
#include "support/HttpRelayServer.h"
#include "support/DatedCertificate.h"
#include "support/HttpTestClient.h"
#include "support/TestPaths.h"
#include "support/UpstreamServer.h"

namespace relay {
using namespace std::chrono_literals;

namespace {

class CapturedErrorBox : public ErrorBox {
 public:
  struct ShownCertificate {
    std::string title;
    std::string text;
  };
  void ShowError(const std::string& title, const std::string& text) override { shown.push_back({title, text}); }
  std::vector<ShownCertificate> shown;
};

// A socket bound to a free port and listening, which keeps the port taken.
class TakenPort {
 public:
  TakenPort() : fSocket(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t length = sizeof address;
    if (::bind(fSocket, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fSocket, 1) != 0 ||
        ::getsockname(fSocket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("cannot take a port");
    }
    fPort = ntohs(address.sin_port);
  }
  ~TakenPort() { ::close(fSocket); }
  int Port() const { return fPort; }

 private:
  int fSocket;
  int fPort = 0;
};

// True when something accepts TCP connections on the local port.
bool Accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

const char* const kLockedControls[] = {"Edit1",      "edtPemKeyPhrase", "fileClientPEM",
                                       "fileKeyPEM", "fileRootPEM",     "memServers",
                                       "SpeedButton1", "SpeedButton2",  "SpeedButton3"};

class QtWindowTest : public ::testing::Test {
 protected:
  // The window as the program makes it, with its executable in the test's own folder.
  QtWindow& Form() {
    if (!fForm) {
      fForm = std::make_unique<QtWindow>(folder.File("ProxyServer"), errors);
      // An ephemeral port keeps tests apart from each other and from a relay running here.
      QtWindowPeer::Listener(*fForm).SetPort(0);
    }
    return *fForm;
  }
  void CloseForm() { fForm.reset(); }
  HTTPEndpoint& Listener() { return QtWindowPeer::Listener(Form()); }
  // The configuration the window's relayed calls take now.
  RelayConfigPtr Config() { return QtWindowPeer::RelayOf(Form()).Config(); }
  void SetRegisteredCode(const std::string& code) {
    QtWindowPeer::RelayOf(Form()).Update([&](RelayConfig& config) { config.registeredHospitalCode = code; });
  }

  template <typename Control>
  Control& Get(const char* name) {
    auto* control = Form().findChild<Control*>(name);
    if (!control) throw std::runtime_error(std::string("no control ") + name);
    return *control;
  }
  QLineEdit& Entry(const char* name) { return Get<QLineEdit>(name); }
  std::string Text(const char* name) {
    if (auto* label = Form().findChild<QLabel*>(name)) return label->text().toStdString();
    if (auto* button = Form().findChild<QAbstractButton*>(name)) return button->text().toStdString();
    return Entry(name).text().toStdString();
  }
  std::string Servers() { return Get<QPlainTextEdit>("memServers").toPlainText().toStdString(); }
  void Press(const char* name) { Get<QAbstractButton>(name).click(); }

  // Copies a generated certificate into the test folder and names it in the window.
  void UseCertificate(const std::string& source) {
    std::filesystem::copy_file(test::CertPath(source), folder.File("client.pem"),
                               std::filesystem::copy_options::overwrite_existing);
    Entry("fileClientPEM").setText(QString::fromStdString(folder.File("client.pem")));
  }
  // Settings every start check accepts: the tests' client certificate with its key and root,
  // and one server line.
  void UseWorkingSettings(const std::string& server = "https://a.example/soap") {
    UseCertificate("client.pem");
    Entry("fileKeyPEM").setText(QString::fromStdString(test::CertPath("client.key")));
    Entry("fileRootPEM").setText(QString::fromStdString(test::CertPath("ca.pem")));
    Entry("Edit1").setText(QString::fromStdString(server));
    Press("z");
  }
  std::string StatusListening() { return "Server started... Listening on Port " + std::to_string(Listener().Port()); }
  void ExpectStopped() {
    EXPECT_FALSE(Listener().Active());
    EXPECT_EQ(Text("Label2"), "Server not running");
    EXPECT_EQ(Text("BitBtn1"), "Start Server");
    for (const char* name : kLockedControls) EXPECT_TRUE(Get<QWidget>(name).isEnabled()) << name;
  }
  void ExpectListening() {
    EXPECT_TRUE(Listener().Active());
    EXPECT_EQ(Text("Label2"), StatusListening());
    EXPECT_EQ(Text("BitBtn1"), "Stop");
    for (const char* name : kLockedControls) EXPECT_FALSE(Get<QWidget>(name).isEnabled()) << name;
    EXPECT_TRUE(Get<QWidget>("z").isEnabled());
    EXPECT_TRUE(Get<QWidget>("BitBtn1").isEnabled());
    EXPECT_TRUE(Accepts(Listener().Port()));
  }

  test::TempFolder folder;
  CapturedErrorBox errors;

 private:
  std::unique_ptr<QtWindow> fForm;
};

// Without a settings file the window shows the defaults; the relay settings hold them at once.
TEST_F(QtWindowTest, StartsStoppedWithDefaultSettings) {
  EXPECT_EQ(Form().windowTitle(), "Qovix Proxy Server - Version 1.0.0");
  EXPECT_EQ(Form().objectName(), "ProxyFormMain");
  EXPECT_EQ(Text("Edit1"), build::kDefaultUpstreamUrl);
  EXPECT_EQ(Text("fileClientPEM"), folder.File("Cert/kovahospitalcert.pem"));
  EXPECT_EQ(Text("fileKeyPEM"), folder.File("Cert/kovahospitalkey.pem"));
  EXPECT_EQ(Text("fileRootPEM"), folder.File("Cert/publicrootca.pem"));
  EXPECT_EQ(Text("edtPemKeyPhrase"), "");
  EXPECT_EQ(Text("lblCertSubject"), "");
  EXPECT_EQ(Servers(), "");
  ExpectStopped();
  EXPECT_FALSE(std::filesystem::exists(folder.File("ProxyServer.ini")));

  const RelaySettings settings = Config()->settings;
  EXPECT_TRUE(settings.servers.empty());
  EXPECT_EQ(settings.clientCertFile, folder.File("Cert/kovahospitalcert.pem"));
  EXPECT_EQ(settings.keyFile, folder.File("Cert/kovahospitalkey.pem"));
  EXPECT_EQ(settings.rootCertFile, folder.File("Cert/publicrootca.pem"));
  EXPECT_EQ(settings.keyPassPhrase, "");
}

TEST_F(QtWindowTest, LoadsTheSettingsFile) {
  folder.Write("ProxyServer.ini", "[SERVERS]\n5=https://a.example/soap\n2=  b  \n3=\n[CERTIFICATES]\nclient=c.pem\nKEY='k.pem'\n");
  EXPECT_EQ(Servers(), "https://a.example/soap\nb\n");
  EXPECT_EQ(Text("fileClientPEM"), "c.pem");
  EXPECT_EQ(Text("fileKeyPEM"), "k.pem");
  EXPECT_EQ(Text("fileRootPEM"), folder.File("Cert/publicrootca.pem"));
  EXPECT_EQ(Config()->settings.servers, (std::vector<std::string>{"https://a.example/soap", "b", ""}));
}

// The listener serves the SOAP path on port 8098 until a test moves it.
TEST_F(QtWindowTest, ListenerIsConfiguredForPort8098) {
  CapturedErrorBox unused;
  QtWindow form(folder.File("ProxyServer"), unused);
  HTTPEndpoint& listener = QtWindowPeer::Listener(form);
  EXPECT_EQ(listener.Port(), 8098);
  EXPECT_FALSE(listener.Active());
  ASSERT_EQ(listener.Dispatchers().Count(), 1u);
  EXPECT_EQ(listener.Dispatchers().Item(0).PathInfo, "SOAP");
}

// The pass phrase is masked, the server list read-only, and Tab follows the operator's order.
TEST_F(QtWindowTest, ControlsAreMaskedReadOnlyAndInTabOrder) {
  QLineEdit& phrase = Entry("edtPemKeyPhrase");
  QTest::keyClicks(&phrase, "secret");
  EXPECT_EQ(phrase.displayText(), "******");
  EXPECT_TRUE(Get<QPlainTextEdit>("memServers").isReadOnly());
  for (const char* name : {"SpeedButton1", "SpeedButton2", "SpeedButton3"}) {
    EXPECT_EQ(Text(name), "") << name;
    EXPECT_EQ(Get<QToolButton>(name).property("Tag").toInt(), name[11] - '0') << name;
  }

  std::vector<std::string> order;
  QWidget* widget = &Get<QWidget>("Edit1");
  do {
    if (widget->focusPolicy() & Qt::TabFocus) order.push_back(widget->objectName().toStdString());
    widget = widget->nextInFocusChain();
  } while (widget != &Get<QWidget>("Edit1"));
  EXPECT_EQ(order, (std::vector<std::string>{"Edit1", "BitBtn1", "edtPemKeyPhrase", "fileClientPEM", "fileKeyPEM",
                                             "fileRootPEM", "z", "memServers"}));
}

// Add appends the field as typed unless it is blank; a blank field keeps its text.
TEST_F(QtWindowTest, AddAppendsTheFieldUnlessItIsBlank) {
  struct Case {
    const char* typed;
    const char* servers;
    const char* fieldAfter;
  } cases[] = {
      {"", "", ""},
      {"   ", "", "   "},
      {"\t", "", "\t"},
      {"  https://a.example/soap  ", "  https://a.example/soap  ", ""},
      {"HTTP://b", "  https://a.example/soap  \nHTTP://b", ""},
      {"HTTP://b", "  https://a.example/soap  \nHTTP://b\nHTTP://b", ""},
  };
  for (const auto& c : cases) {
    Entry("Edit1").setText(c.typed);
    Press("z");
    EXPECT_EQ(Servers(), c.servers) << '"' << c.typed << '"';
    EXPECT_EQ(Text("Edit1"), c.fieldAfter) << '"' << c.typed << '"';
  }
  EXPECT_EQ(Config()->settings.servers,
            (std::vector<std::string>{"  https://a.example/soap  ", "HTTP://b", "HTTP://b"}));
  EXPECT_TRUE(errors.shown.empty());
}

// Add refuses a line that is no https or http address, saying why; the field keeps its text.
TEST_F(QtWindowTest, AddRefusesALineWithoutScheme) {
  for (const char* typed : {"127.0.0.1:47001/soap", "claims.example", "ftp://claims.example/soap", "https://"}) {
    errors.shown.clear();
    Entry("Edit1").setText(typed);
    Press("z");
    ASSERT_EQ(errors.shown.size(), 1u) << typed;
    EXPECT_NE(errors.shown[0].text.find(std::string("\"") + typed + "\""), std::string::npos) << errors.shown[0].text;
    EXPECT_EQ(Servers(), "");
    EXPECT_EQ(Text("Edit1"), typed);
  }
  EXPECT_EQ(errors.shown[0].text, "The server line \"https://\" is not a valid address.");
  EXPECT_TRUE(Config()->settings.servers.empty());
}

// Every edit of a relay field reaches the relay settings at once.
TEST_F(QtWindowTest, TypingUpdatesTheRelaySettings) {
  for (const char* name : {"fileClientPEM", "fileKeyPEM", "fileRootPEM"}) Entry(name).clear();
  QTest::keyClicks(&Entry("fileClientPEM"), "c.pem");
  QTest::keyClicks(&Entry("fileKeyPEM"), "k.pem");
  QTest::keyClicks(&Entry("fileRootPEM"), "r.pem");
  QTest::keyClicks(&Entry("edtPemKeyPhrase"), "pass");
  const RelaySettings settings = Config()->settings;
  EXPECT_EQ(settings.clientCertFile, "c.pem");
  EXPECT_EQ(settings.keyFile, "k.pem");
  EXPECT_EQ(settings.rootCertFile, "r.pem");
  EXPECT_EQ(settings.keyPassPhrase, "pass");
}

// Each browse button fills the entry its Tag names when a file is chosen; cancel changes nothing.
TEST_F(QtWindowTest, BrowseFillsTheEntryOfTheButton) {
  folder.Write("chosen.pem", "x");
  const QString chosen = QString::fromStdString(folder.File("chosen.pem"));
  auto answerDialog = [&](bool confirm) {
    QTimer::singleShot(0, [&, confirm] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      if (!confirm) return dialog->reject();
      // As an operator types a full path into the dialog's file name field and confirms it.
      auto* fileName = dialog->findChild<QLineEdit*>("fileNameEdit");
      ASSERT_NE(fileName, nullptr);
      fileName->setText(chosen);
      static_cast<QDialog*>(dialog)->accept();  // the file dialog's own accept checks the choice
    });
  };
  struct Case {
    const char* button;
    const char* entry;
  } cases[] = {{"SpeedButton1", "fileClientPEM"}, {"SpeedButton2", "fileKeyPEM"}, {"SpeedButton3", "fileRootPEM"}};
  for (const auto& c : cases) {
    Entry(c.entry).setText("typed.pem");
    answerDialog(false);
    Press(c.button);
    EXPECT_EQ(Text(c.entry), "typed.pem") << c.button;

    answerDialog(true);
    Press(c.button);
    EXPECT_EQ(Entry(c.entry).text(), chosen) << c.button;
  }
  EXPECT_EQ(Config()->settings.keyFile, chosen.toStdString());
  EXPECT_TRUE(errors.shown.empty());
}

// Start saves the settings, reads the certificate and switches to the listening state.
TEST_F(QtWindowTest, StartWithAValidCertificate) {
  UseWorkingSettings();
  Press("BitBtn1");

  ASSERT_TRUE(errors.shown.empty()) << errors.shown.front().text;
  ExpectListening();
  EXPECT_EQ(Text("lblCertSubject"), "H12345678 GENERAL HOSPITAL");
  EXPECT_EQ(Config()->registeredHospitalCode, "H12345678");
  EXPECT_EQ(folder.Read("ProxyServer.ini"), "[CERTIFICATES]\nCLIENT=" + folder.File("client.pem") +
                                                "\nKEY=" + test::CertPath("client.key") +
                                                "\nROOT=" + test::CertPath("ca.pem") +
                                                "\n\n[SERVERS]\n0=https://a.example/soap\n");
  // The listener answers at the SOAP path with the server message's description.
  const test::HttpReply wsdl = test::Get(Listener().Port(), "/SOAP");
  EXPECT_EQ(wsdl.status, 200);
  EXPECT_NE(wsdl.body.find(build::kServerTargetNamespace), std::string::npos);

  const QColor buttonFace = QApplication::palette().color(QPalette::Button);
  EXPECT_EQ(Entry("fileKeyPEM").palette().color(QPalette::Base), buttonFace);
  EXPECT_EQ(Get<QWidget>("memServers").palette().color(QPalette::Base), buttonFace);
}

// Start reads session reuse from the settings file's hand-written section and shows it under the
// server list; a value other than 0 or 1 refuses the start.
TEST_F(QtWindowTest, StartShowsSessionReuse) {
  UseWorkingSettings();
  EXPECT_EQ(Text("lblSessionReuse"), "Every call makes a full TLS handshake (" + OpenSSLVersion() + ")");
  folder.Write("ProxyServer.ini", "[UPSTREAM]\nSESSIONREUSE=1\n");
  Press("BitBtn1");
  ASSERT_TRUE(errors.shown.empty()) << errors.shown.front().text;
  EXPECT_EQ(Text("lblSessionReuse"), "TLS sessions are resumed with each server ([UPSTREAM] SESSIONREUSE=1) (" + OpenSSLVersion() + ")");
  EXPECT_TRUE(Config()->settings.sessionReuse);
  EXPECT_NE(Config()->sessions, nullptr);
  Press("BitBtn1");

  folder.Write("ProxyServer.ini", "[UPSTREAM]\nSESSIONREUSE=yes\n");
  Press("BitBtn1");
  ASSERT_EQ(errors.shown.size(), 1u);
  EXPECT_EQ(errors.shown[0].text, "The session reuse setting ([UPSTREAM] SESSIONREUSE) is \"yes\"; it may be 0 or 1.");
  ExpectStopped();
}

// Stop reads the certificate and saves the settings again before the listener stops.
TEST_F(QtWindowTest, StopReadsAndSavesAgain) {
  UseWorkingSettings();
  Press("BitBtn1");
  ASSERT_TRUE(Listener().Active());
  const int port = Listener().Port();

  // Add stays usable while listening and takes the locked field's text once.
  Entry("Edit1").setText("https://late.example/soap");
  Press("z");
  Press("z");
  UseCertificate("other-client.pem");
  Press("BitBtn1");

  ASSERT_TRUE(errors.shown.empty()) << errors.shown.front().text;
  ExpectStopped();
  EXPECT_FALSE(Accepts(port));
  EXPECT_EQ(Text("lblCertSubject"), "H99999999 OTHER HOSPITAL");
  EXPECT_EQ(Config()->registeredHospitalCode, "H99999999");
  EXPECT_NE(folder.Read("ProxyServer.ini").find("[SERVERS]\n0=https://a.example/soap\n1=https://late.example/soap\n"),
            std::string::npos);
  const QColor window = QApplication::palette().color(QPalette::Base);
  EXPECT_EQ(Entry("fileKeyPEM").palette().color(QPalette::Base), window);
}

// A certificate that cannot be read on Stop is reported; the listener keeps running.
TEST_F(QtWindowTest, StopAfterTheCertificateWasDeletedKeepsListening) {
  UseWorkingSettings();
  Press("BitBtn1");
  std::filesystem::remove(folder.File("client.pem"));
  Press("BitBtn1");

  ASSERT_EQ(errors.shown.size(), 1u);
  EXPECT_EQ(errors.shown[0].title, "Proxyserver");
  EXPECT_EQ(errors.shown[0].text, "Cannot open file \"" + folder.File("client.pem") + "\". No such file or directory.");
  ExpectListening();
  EXPECT_EQ(Text("lblCertSubject"), "");
  EXPECT_EQ(Config()->registeredHospitalCode, "");
}

// A start that cannot bind reports the listener's error and leaves the window as it was.
TEST_F(QtWindowTest, StartWithThePortInUseChangesNothing) {
  UseWorkingSettings();
  TakenPort taken;
  Listener().SetPort(taken.Port());
  const QString caption = Form().windowTitle();
  Press("BitBtn1");

  ASSERT_EQ(errors.shown.size(), 1u);
  EXPECT_EQ(errors.shown[0].title, "Proxyserver");
  const std::string& text = errors.shown[0].text;
  EXPECT_NE(text.find(std::to_string(taken.Port())), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with(SysErrorMessage(EADDRINUSE) + ".")) << text;
  EXPECT_EQ(Form().windowTitle(), caption);
  ExpectStopped();
}

// A failed save stops the press before the certificate is read or the listener switched.
TEST_F(QtWindowTest, StartThatCannotSaveStopsThere) {
  UseCertificate("client.pem");
  SetRegisteredCode("BEFORE");
  std::filesystem::create_directory(folder.File("ProxyServer.ini"));
  Press("BitBtn1");

  ASSERT_EQ(errors.shown.size(), 1u);
  EXPECT_EQ(errors.shown[0].text, "The settings file " + folder.File("ProxyServer.ini") + " is a folder, not a regular file.");
  EXPECT_EQ(Config()->registeredHospitalCode, "BEFORE");
  ExpectStopped();
}

// A missing certificate on Start leaves the listener off, the label and the code empty.
TEST_F(QtWindowTest, StartWithAMissingCertificateStaysStopped) {
  SetRegisteredCode("BEFORE");
  Press("BitBtn1");

  ASSERT_EQ(errors.shown.size(), 1u);
  EXPECT_EQ(errors.shown[0].text, "Cannot open file \"" + folder.File("Cert/kovahospitalcert.pem") +
                                      "\". No such file or directory.");
  EXPECT_EQ(Config()->registeredHospitalCode, "");
  ExpectStopped();
  EXPECT_TRUE(std::filesystem::exists(folder.File("ProxyServer.ini")));
}

// Start refuses settings with which no call could work, saying which setting and why; nothing
// listens and no hospital code is registered.
TEST_F(QtWindowTest, StartRefusesSettingsThatCannotWork) {
  folder.Write("not-a-certificate.pem", "just text\n");
  const std::string expired = folder.File("expired.pem");
  const long long expiredOn = test::WriteDatedCertificate(expired, "H12345678 GENERAL HOSPITAL", -48h, -24h);
  char expiredDate[16];
  const std::time_t expiredTime = static_cast<std::time_t>(expiredOn);
  std::strftime(expiredDate, sizeof expiredDate, "%Y-%m-%d", std::gmtime(&expiredTime));
  struct Case {
    const char* name;
    std::vector<std::string> servers;
    std::string client, key, root, passPhrase;
    std::string message;
  };
  const std::string cert = test::CertPath("client.pem"), key = test::CertPath("client.key"),
                    root = test::CertPath("ca.pem"), server = "https://a.example/soap";
  const std::string missing = folder.File("missing.pem");
  const std::string noSuchFile = "\". No such file or directory";
  const Case cases[] = {
      {"wrong pass phrase", {server}, cert, test::CertPath("client-enc.key"), root, "wrong",
       "The key file does not open with this pass phrase."},
      {"no pass phrase", {server}, cert, test::CertPath("client-enc.key"), root, "",
       "The key file does not open with this pass phrase."},
      {"key of another certificate", {server}, cert, test::CertPath("other-client.key"), root, "",
       "The key does not belong to the client certificate."},
      {"missing key file", {server}, cert, missing, root, "", "Key file: Cannot open file \"" + missing + noSuchFile + "."},
      {"no key file named", {server}, cert, "", root, "", "Key file: no file is named."},
      {"key file without a key", {server}, cert, root, root, "",
       "The key file \"" + root + "\" holds no readable private key."},
      {"root in DER form", {server}, cert, key, test::CertPath("ca.der"), "",
       "The root certificate file \"" + test::CertPath("ca.der") + "\" holds no certificate in PEM form."},
      {"missing root file", {server}, cert, key, missing, "",
       "Root certificate file: Cannot open file \"" + missing + noSuchFile + "."},
      {"certificate without a blank in its common name", {server}, test::CertPath("codeless-client.pem"),
       test::CertPath("codeless-client.key"), root, "",
       "The client certificate's common name \"H12345678\" holds no hospital code: the hospital code is the text "
       "before its first blank."},
      {"no certificate in the file", {server}, folder.File("not-a-certificate.pem"), key, root, "",
       "The client certificate file \"" + folder.File("not-a-certificate.pem") + "\" holds no readable certificate."},
      {"no server", {}, cert, key, root, "", "Add at least one https:// server."},
      {"expired certificate", {server}, expired, key, root, "",
       std::string("The client certificate expired on ") + expiredDate + "."},
      {"only blank lines", {"", "  "}, cert, key, root, "", "Add at least one https:// server."},
      {"a line without scheme", {server, "127.0.0.1:47001/soap"}, cert, key, root, "",
       "The server line \"127.0.0.1:47001/soap\" is neither an https:// nor an http:// address."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string ini = "[CERTIFICATES]\nCLIENT=" + c.client + "\nKEY=" + c.key + "\nROOT=" + c.root + "\n[SERVERS]\n";
    for (std::size_t i = 0; i < c.servers.size(); ++i) ini += std::to_string(i) + "=" + c.servers[i] + "\n";
    folder.Write("ProxyServer.ini", ini);
    CloseForm();
    errors.shown.clear();
    SetRegisteredCode("BEFORE");
    Entry("edtPemKeyPhrase").setText(QString::fromStdString(c.passPhrase));
    Press("BitBtn1");

    ASSERT_EQ(errors.shown.size(), 1u);
    EXPECT_EQ(errors.shown[0].text, c.message);
    ExpectStopped();
    EXPECT_EQ(Text("lblCertSubject"), "");
    EXPECT_EQ(Config()->registeredHospitalCode, "");
  }
}

// An encrypted key with its pass phrase starts the relay.
TEST_F(QtWindowTest, StartOpensAnEncryptedKeyWithThePassPhrase) {
  UseWorkingSettings();
  Entry("fileKeyPEM").setText(QString::fromStdString(test::CertPath("client-enc.key")));
  Entry("edtPemKeyPhrase").setText("secret");
  Press("BitBtn1");
  ASSERT_TRUE(errors.shown.empty()) << errors.shown.front().text;
  ExpectListening();
}

// While listening with a plain http server line the window says that it sends unencrypted; the
// status line keeps its text.
TEST_F(QtWindowTest, MarksARelayThatSendsUnencrypted) {
  auto marked = [&] { return Get<QLabel>("lblUnencrypted").isVisibleTo(&Form()); };
  UseWorkingSettings();
  Press("BitBtn1");
  ASSERT_TRUE(Listener().Active());
  EXPECT_FALSE(marked());
  Entry("Edit1").setText("  HTTP://plain.example/soap");
  Press("z");
  EXPECT_TRUE(marked());
  EXPECT_EQ(Text("Label2"), StatusListening());
  Press("BitBtn1");
  ASSERT_FALSE(Listener().Active());
  EXPECT_FALSE(marked());
  Press("BitBtn1");
  ASSERT_TRUE(errors.shown.empty()) << errors.shown.front().text;
  EXPECT_TRUE(marked());
}

// A server added while listening is used by the next relayed call, with the window's certificate.
TEST_F(QtWindowTest, RelayedCallsUseAServerAddedWhileListening) {
  test::UpstreamServer upstream;
  upstream.SetReply(test::UpstreamReply::Soap(test::SoapStringResult("QovixUpload", "RECEIPT 1")));
  UseWorkingSettings("https://127.0.0.1:1/soap");  // nothing listens there
  Entry("Edit1").setText(QString::fromStdString(upstream.Url()));
  Press("BitBtn1");
  ASSERT_TRUE(Listener().Active());

  const test::Parameters call{{"pUserName", "user"}, {"pUserPassword", "secret"}, {"pHospitalCode", "H12345678"},
                               {"pXML", "<claims/>"}};
  EXPECT_EQ(test::PostSoap(Listener().Port(), "QovixUpload", call).status, 500);  // no live server yet
  Press("z");
  const test::HttpReply reply = test::PostSoap(Listener().Port(), "QovixUpload", call);

  EXPECT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(test::ElementText(reply.body, "Result"), "RECEIPT 1");
  ASSERT_EQ(upstream.RequestCount(), 1u);
  EXPECT_EQ(upstream.Requests()[0].PeerCommonName(), "H12345678 GENERAL HOSPITAL");
}

// The rows of one of the window's call tables, each as its cells joined by " | ".
std::vector<std::string> Rows(QTreeWidget& table) {
  std::vector<std::string> rows;
  for (int i = 0; i < table.topLevelItemCount(); ++i) {
    QStringList cells;
    for (int column = 0; column < table.columnCount(); ++column) cells << table.topLevelItem(i)->text(column);
    rows.push_back(cells.join(" | ").toStdString());
  }
  return rows;
}

// After a call that failed over, a fault and a refused hospital code, the recent calls show the
// newest first with the server that answered or the failure, and each configured server shows
// its last success and its last failure with the reason.
TEST_F(QtWindowTest, ShowsRecentCallsAndServerStates) {
  test::UpstreamServer upstream;
  upstream.SetHandler([](const test::UpstreamRequest& request) {
    if (request.body.find("fault:7") != std::string::npos)
      return test::UpstreamReply::Soap(test::SoapFaultEnvelope("HalcyraException", "Claim rejected", 7, "Claim rejected"), 500);
    return test::UpstreamReply::Soap(test::SoapStringResult("QovixUpload", "RECEIPT 1"));
  });
  const std::string refusing = test::RefusingUrl();
  UseCertificate("client.pem");
  Entry("fileKeyPEM").setText(QString::fromStdString(test::CertPath("client.key")));
  Entry("fileRootPEM").setText(QString::fromStdString(test::CertPath("ca.pem")));
  for (const std::string& server : {refusing, upstream.Url(), "  " + upstream.Url()}) {
    Entry("Edit1").setText(QString::fromStdString(server));
    Press("z");
  }
  Press("BitBtn1");
  ASSERT_TRUE(Listener().Active());
  auto call = [&](const std::string& user, const std::string& code) {
    return test::PostSoap(Listener().Port(), "QovixUpload",
                          {{"pUserName", user}, {"pUserPassword", "pw"}, {"pHospitalCode", code}, {"pXML", "<c/>"}});
  };
  EXPECT_EQ(call("nurse", "H12345678").status, 200);
  EXPECT_EQ(call("fault:7", "H12345678").status, 500);
  EXPECT_EQ(call("nurse", "H99999999").status, 500);

  auto& calls = Get<QTreeWidget>("lvRecentCalls");
  ASSERT_TRUE(QTest::qWaitFor([&] { return calls.topLevelItemCount() == 3; }));
  const std::vector<std::string> rows = Rows(calls);
  const std::string refused = "QovixUpload | H99999999 | ";
  const std::string relayed = "QovixUpload | H12345678 | ";
  EXPECT_NE(rows[0].find(refused), std::string::npos) << rows[0];
  EXPECT_NE(rows[0].find(" ms | refused: hospital code is not the registered one"), std::string::npos) << rows[0];
  EXPECT_NE(rows[1].find(relayed), std::string::npos) << rows[1];
  EXPECT_NE(rows[1].find(" ms | HalcyraException: "), std::string::npos) << rows[1];
  EXPECT_NE(rows[1].find("Claim rejected"), std::string::npos) << rows[1];
  EXPECT_NE(rows[2].find(relayed), std::string::npos) << rows[2];
  EXPECT_NE(rows[2].find(" ms | " + upstream.Url() + " (after 1 failed)"), std::string::npos) << rows[2];

  const std::vector<std::string> servers = Rows(Get<QTreeWidget>("lvServers"));
  ASSERT_EQ(servers.size(), 2u);  // the second line names the same server as the third
  EXPECT_NE(servers[0].find(refusing + " | never | "), std::string::npos) << servers[0];
  EXPECT_NE(servers[0].find(" refused: "), std::string::npos) << servers[0];
  EXPECT_EQ(servers[1].rfind(upstream.Url() + " | ", 0), 0u) << servers[1];
  EXPECT_EQ(servers[1].find("never"), std::string::npos) << servers[1];
  EXPECT_NE(servers[1].find(" | none"), std::string::npos) << servers[1];
  EXPECT_NE(servers[0].find(" | resting until "), std::string::npos) << servers[0];
  EXPECT_NE(servers[0].find("), 1 failure in a row"), std::string::npos) << servers[0];
  EXPECT_NE(servers[1].find(" | up"), std::string::npos) << servers[1];
}

// A client certificate near its end is accepted, and the window says how many days it has left.
TEST_F(QtWindowTest, ShowsTheDaysACertificateHasLeft) {
  UseWorkingSettings();
  Press("BitBtn1");
  ASSERT_TRUE(Listener().Active());
  EXPECT_FALSE(Get<QLabel>("lblCertExpiry").isVisibleTo(&Form()));
  Press("BitBtn1");

  test::WriteDatedCertificate(folder.File("soon.pem"), "H12345678 GENERAL HOSPITAL", -24h, 5 * 24h);
  Entry("fileClientPEM").setText(QString::fromStdString(folder.File("soon.pem")));
  Press("BitBtn1");
  ASSERT_TRUE(Listener().Active());
  EXPECT_TRUE(Get<QLabel>("lblCertExpiry").isVisibleTo(&Form()));
  EXPECT_TRUE(Text("lblCertExpiry").starts_with("The certificate expires in 5 days, on ")) << Text("lblCertExpiry");
}

// The recent calls keep the newest hundred rows.
TEST_F(QtWindowTest, RecentCallsAreBounded) {
  UseWorkingSettings();
  Press("BitBtn1");
  ASSERT_TRUE(Listener().Active());
  for (int i = 0; i < 105; ++i)
    test::PostSoap(Listener().Port(), "GetUploadedClaimsMap", {{"pHospitalCode", "H-" + std::to_string(i)}});

  auto& calls = Get<QTreeWidget>("lvRecentCalls");
  ASSERT_TRUE(QTest::qWaitFor([&] { return calls.topLevelItemCount() > 0 && calls.topLevelItem(0)->text(2) == "H-104"; }));
  EXPECT_EQ(calls.topLevelItemCount(), 100);
  EXPECT_EQ(calls.topLevelItem(99)->text(2), "H-5");
}

// Start, Stop, the saved settings and a refused Start each leave a line in the log.
TEST_F(QtWindowTest, OperatorEventsAreLogged) {
  RelayLog log({folder.File("ProxyServer.log")});
  UseWorkingSettings();
  Entry("fileClientPEM").setText(QString::fromStdString(folder.File("missing.pem")));
  Press("BitBtn1");
  ASSERT_FALSE(Listener().Active());
  UseCertificate("client.pem");
  Press("BitBtn1");
  ASSERT_TRUE(Listener().Active());
  const int port = Listener().Port();
  Press("BitBtn1");

  const std::string text = folder.Read("ProxyServer.log");
  for (const std::string& event : std::vector<std::string>
       {" info settings-saved file=" + folder.File("ProxyServer.ini"), " warning start-refused why=\"",
        " info listener-started port=" + std::to_string(port), " info listener-stopped"})
    EXPECT_NE(text.find(event), std::string::npos) << event << " not in\n" << text;
}

// Closing the window while listening ends the listener with it.
TEST_F(QtWindowTest, ClosingTheWindowStopsTheListener) {
  UseWorkingSettings();
  Press("BitBtn1");
  const int port = Listener().Port();
  ASSERT_TRUE(Accepts(port));
  CloseForm();
  EXPECT_FALSE(Accepts(port));
}

}  // namespace
}  // namespace relay
