#include <winsock2.h>

#include "app/Win32Window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "WindowModelPeer.h"
#include "support/HttpTestClient.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"
#include "support/UnderWine.h"

namespace relay {

// Test access to the model behind the window, to give its listener an ephemeral port.
class Win32WindowPeer {
 public:
  static WindowModel& Model(Win32Window& window) { return *window.fModel; }
};

namespace {
using C = WindowControl;

struct ShownError {
  std::string title, text;
};

// Keeps what the window would have shown in its message box, so no box blocks the test.
class RecordingErrorBox final : public ErrorBox {
 public:
  void ShowError(const std::string& title, const std::string& text) override { shown.push_back({title, text}); }
  std::vector<ShownError> shown;
};

class Win32WindowTest : public ::testing::Test {
 protected:
  // A settings file with the test certificates, the key encrypted with "secret", one server.
  void SetUp() override {
    folder.Write("ProxyServer.ini", "[CERTIFICATES]\nCLIENT=" + test::CertPath("client.pem") +
                                        "\nKEY=" + test::CertPath("client-enc.key") +
                                        "\nROOT=" + test::CertPath("ca.pem") + "\n[SERVERS]\n0=https://a.example/soap\n");
    window = std::make_unique<Win32Window>(folder.File("ProxyServer"), folder.Folder(), errors);
    // An ephemeral port keeps the test apart from a relay running here.
    WindowModelPeer::Listener(Win32WindowPeer::Model(*window)).SetPort(0);
  }

  HWND Control(C control) { return window->Control(control); }
  std::string Text(C control) {
    wchar_t text[1024] = {};
    SendMessageW(Control(control), WM_GETTEXT, std::size(text), reinterpret_cast<LPARAM>(text));
    return Utf8(text);
  }
  void Type(C entry, const std::string& text) {
    SendMessageW(Control(entry), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Utf16(text).c_str()));
  }
  void Click(C button) { SendMessageW(Control(button), BM_CLICK, 0, 0); }
  int Port() { return WindowModelPeer::Listener(Win32WindowPeer::Model(*window)).Port(); }

  void Start() {
    Type(C::edtPemKeyPhrase, "secret");
    Click(C::BitBtn1);
    ASSERT_TRUE(errors.shown.empty()) << errors.shown.front().text;
  }
  // A listening socket of this process on an ephemeral port, as another program's would be.
  static SOCKET HoldAPort() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(socket, 1);
    return socket;
  }
  static int LocalPort(SOCKET aSocket) {
    sockaddr_in address{};
    int size = sizeof address;
    getsockname(aSocket, reinterpret_cast<sockaddr*>(&address), &size);
    return ntohs(address.sin_port);
  }
  void ExpectLocked(bool locked) {
    for (C control : kLockedWhileListening)
      EXPECT_EQ(IsWindowEnabled(Control(control)), !locked) << static_cast<int>(control);
    EXPECT_TRUE(IsWindowEnabled(Control(C::z)));
    EXPECT_TRUE(IsWindowEnabled(Control(C::BitBtn1)));
  }

  test::TempFolder folder;
  RecordingErrorBox errors;
  std::unique_ptr<Win32Window> window;
};

// The window opens stopped with the design's captions and the settings file's paths and servers;
// the key phrase entry hides what is typed behind "*".
TEST_F(Win32WindowTest, OpensStoppedWithTheSettingsFile) {
  EXPECT_EQ(Text(C::ProxyFormMain), "Qovix Proxy Server - Version 1.0.0");
  EXPECT_EQ(Text(C::Label2), "Server not running");
  EXPECT_EQ(Text(C::BitBtn1), "Start Server");
  EXPECT_EQ(Text(C::z), "Add");
  EXPECT_EQ(Text(C::fileClientPEM), test::CertPath("client.pem"));
  EXPECT_EQ(Text(C::memServers), "https://a.example/soap");
  EXPECT_TRUE(GetWindowLongPtrW(Control(C::edtPemKeyPhrase), GWL_STYLE) & ES_PASSWORD);
  EXPECT_EQ(SendMessageW(Control(C::edtPemKeyPhrase), EM_GETPASSWORDCHAR, 0, 0), L'*');
  ExpectLocked(false);
  EXPECT_TRUE(errors.shown.empty());
}

// Tab goes through the entries and buttons in the design's order and back to the start; the
// browse buttons take no focus.
TEST_F(Win32WindowTest, TabFollowsTheDesignOrder) {
  const C order[] = {C::Edit1, C::BitBtn1, C::edtPemKeyPhrase, C::fileClientPEM, C::fileKeyPEM, C::fileRootPEM,
                     C::z, C::memServers, C::Edit1};
  for (size_t i = 0; i + 1 < std::size(order); ++i)
    EXPECT_EQ(GetNextDlgTabItem(window->Handle(), Control(order[i]), FALSE), Control(order[i + 1]))
        << static_cast<int>(order[i]);
}

// Start Server with good settings listens and says so, turns into Stop and locks the nine
// controls; Add still appends a line; Stop unlocks them again.
TEST_F(Win32WindowTest, StartListensLocksAndStopUnlocks) {
  Start();
  ASSERT_NE(Port(), 0);
  EXPECT_EQ(Text(C::Label2), "Server started... Listening on Port " + std::to_string(Port()));
  EXPECT_EQ(Text(C::BitBtn1), "Stop");
  ExpectLocked(true);
  EXPECT_EQ(test::Get(Port(), "/SOAP").status, 200);

  Type(C::Edit1, "https://b.example/soap");
  Click(C::z);
  EXPECT_EQ(Text(C::memServers), "https://a.example/soap\r\nhttps://b.example/soap");

  Click(C::BitBtn1);
  EXPECT_EQ(Text(C::Label2), "Server not running");
  EXPECT_EQ(Text(C::BitBtn1), "Start Server");
  ExpectLocked(false);
  EXPECT_TRUE(errors.shown.empty());
}

// A refused Start shows why in the error box titled after the program, and nothing is locked: a
// wrong key phrase, a settings file that cannot be saved (read-only, as one under Program Files is
// for most users), a port another program holds, named so the operator knows what to stop.
TEST_F(Win32WindowTest, RefusedStartShowsItsMessageBox) {
  SOCKET holder = INVALID_SOCKET;
  const std::wstring settings = Utf16(folder.File("ProxyServer.ini"));
  const struct {
    const char* what;
    std::function<void()> prepare;
    std::string text;
  } cases[] = {
      {"wrong phrase", [&] { Type(C::edtPemKeyPhrase, "wrong"); }, "The key file does not open with this pass phrase."},
      {"read-only settings",
       [&] {
         Type(C::edtPemKeyPhrase, "secret");
         SetFileAttributesW(settings.c_str(), FILE_ATTRIBUTE_READONLY);
       },
       "Unable to write to " + folder.File("ProxyServer.ini")},
      {"port held",
       [&] {
         SetFileAttributesW(settings.c_str(), FILE_ATTRIBUTE_NORMAL);
         holder = HoldAPort();
         WindowModelPeer::Listener(Win32WindowPeer::Model(*window)).SetPort(LocalPort(holder));
       },
       // Wine lists a listening port without its process: there the holder goes unnamed.
       test::UnderWine() ? "Could not bind socket to 0.0.0.0:"
                   : "is held by app_win32_tests.exe (process " + std::to_string(GetCurrentProcessId()) +
                         "): stop that program first."},
  };
  for (const auto& c : cases) {
    errors.shown.clear();
    c.prepare();
    Click(C::BitBtn1);
    ASSERT_EQ(errors.shown.size(), 1u) << c.what;
    EXPECT_EQ(errors.shown[0].title, "Proxyserver");
    EXPECT_NE(errors.shown[0].text.find(c.text), std::string::npos) << c.what << ": " << errors.shown[0].text;
    EXPECT_EQ(Text(C::Label2), "Server not running");
    EXPECT_EQ(Text(C::BitBtn1), "Start Server");
    ExpectLocked(false);
  }
  closesocket(holder);
}

// Closing the window while it listens ends the listener: no call reaches the port any more.
TEST_F(Win32WindowTest, ClosingWhileListeningStopsTheRelay) {
  Start();
  const int port = Port();
  ASSERT_EQ(test::Get(port, "/SOAP").status, 200);
  HWND handle = window->Handle();
  SendMessageW(handle, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(handle));
  EXPECT_ANY_THROW(test::Get(port, "/SOAP"));
}

}  // namespace
}  // namespace relay
