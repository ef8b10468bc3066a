// Takes the README's pictures of the real window, stopped, listening, and after a few calls (one
// of them failed over past a server that refuses connections), from the display it runs on:
//   xvfb-run -a build/tests/app/app_window_screenshots docs
// The window starts its listener on port 8098, so that port must be free.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <iostream>

#include <QTreeWidget>

#include "app/QtWindow.h"
#include "client/RelayChannel.h"
#include "support/HttpRelayServer.h"
#include "support/TestPaths.h"
#include "support/UpstreamServer.h"

namespace {

class PrintedErrorBox : public relay::ErrorBox {
 public:
  void ShowError(const std::string& title, const std::string& text) override {
    std::cerr << title << ": " << text << "\n";
    failed = true;
  }
  bool failed = false;
};

bool Capture(QWidget& window, const std::string& file) {
  QTest::qWait(200);  // lets the window finish painting after a change
  return window.screen()->grabWindow(window.winId()).save(QString::fromStdString(file));
}

// A program folder of its own, so the pictures show plain paths and a short server list.
std::filesystem::path ProgramFolder(const std::vector<std::string>& servers) {
  const std::filesystem::path folder = "/tmp/qovix-relay";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder / "Cert");
  std::filesystem::copy_file(relay::test::CertPath("client.pem"), folder / "Cert/kovahospitalcert.pem");
  std::filesystem::copy_file(relay::test::CertPath("client.key"), folder / "Cert/kovahospitalkey.pem");
  std::filesystem::copy_file(relay::test::CertPath("ca.pem"), folder / "Cert/publicrootca.pem");
  std::ofstream ini(folder / "ProxyServer.ini");
  ini << "[SERVERS]\n";
  for (std::size_t i = 0; i < servers.size(); ++i) ini << i << "=" << servers[i] << "\n";
  return folder;
}

// The window after calls: answered after a fail-over, answered, faulted upstream, refused.
bool CaptureAfterCalls(const std::string& file) {
  relay::test::UpstreamServer insurer;
  insurer.SetHandler([](const relay::test::UpstreamRequest& request) {
    const std::string operation = request.Operation();
    if (request.body.find("fault:7") != std::string::npos)
      return relay::test::UpstreamReply::Soap(
          relay::test::SoapFaultEnvelope("HalcyraException", "Claim 7 is incomplete", 7, "Claim 7 is incomplete"), 500);
    if (operation == "GetServerDateTime")
      return relay::test::UpstreamReply::Soap(relay::test::SoapStringResult(operation, "12/16/2026 10:30:00 AM"));
    return relay::test::UpstreamReply::Soap(relay::test::SoapStringResult(operation, "RECEIPT 1"));
  });
  const std::filesystem::path folder = ProgramFolder({relay::test::RefusingUrl(), insurer.Url("localhost")});
  PrintedErrorBox errors;
  relay::QtWindow form((folder / "ProxyServer").string(), errors);
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) return false;
  form.findChild<QPushButton*>("BitBtn1")->click();
  if (errors.failed) return false;
  auto upload = [](const std::string& user, const std::string& code) {
    return relay::test::Parameters{
        {"pUserName", user}, {"pUserPassword", "pw"}, {"pHospitalCode", code}, {"pXML", "<CLAIMS/>"}};
  };
  relay::test::PostSoap(8098, "QovixUpload", upload("nurse", "H12345678"));
  relay::test::PostSoap(8098, "GetServerDateTime", {});
  relay::test::PostSoap(8098, "QovixUpload", upload("fault:7", "H12345678"));
  relay::test::PostSoap(8098, "QovixUpload", upload("nurse", "H99999999"));
  auto* calls = form.findChild<QTreeWidget*>("lvRecentCalls");
  if (!QTest::qWaitFor([&] { return calls->topLevelItemCount() == 4; })) return false;
  for (int column = 0; column < calls->columnCount(); ++column) calls->resizeColumnToContents(column);
  return Capture(form, file);
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  if (argc != 2) {
    std::cerr << "usage: app_window_screenshots <output folder>\n";
    return 2;
  }
  const std::string output = argv[1];
  {
    const std::filesystem::path folder =
        ProgramFolder({"https://claims.halcyra.example/soap", "https://claims-backup.halcyra.example/soap"});
    PrintedErrorBox errors;
    relay::QtWindow form((folder / "ProxyServer").string(), errors);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) return 1;
    form.findChild<QLineEdit*>("edtPemKeyPhrase")->setText("secret");
    if (!Capture(form, output + "/window-stopped.png")) return 1;
    form.findChild<QPushButton*>("BitBtn1")->click();
    if (errors.failed || !Capture(form, output + "/window-listening.png")) return 1;
  }
  return CaptureAfterCalls(output + "/window-after-calls.png") ? 0 : 1;
}
