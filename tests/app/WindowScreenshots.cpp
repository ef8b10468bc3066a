// Takes the README's pictures of the real window, stopped and listening, from the display it
// runs on:  xvfb-run -a build/tests/app/app_window_screenshots docs
// The window starts its listener on port 8098, so that port must be free.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "app/ProxyUnit.h"
#include "support/TestPaths.h"

namespace {

class PrintedErrorBox : public relay::IErrorBox {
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

}  // namespace

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  if (argc != 2) {
    std::cerr << "usage: app_window_screenshots <output folder>\n";
    return 2;
  }
  const std::string output = argv[1];
  // A program folder of its own, so the pictures show plain paths and a short server list.
  const std::filesystem::path folder = "/tmp/qovix-relay";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder / "Cert");
  std::filesystem::copy_file(relay::test::CertPath("client.pem"), folder / "Cert/kovahospitalcert.pem");
  std::filesystem::copy_file(relay::test::CertPath("client.key"), folder / "Cert/kovahospitalkey.pem");
  std::filesystem::copy_file(relay::test::CertPath("ca.pem"), folder / "Cert/publicrootca.pem");
  std::ofstream(folder / "ProxyServer.ini") << "[SERVERS]\n0=https://claims.halcyra.example/soap\n"
                                               "1=https://claims-backup.halcyra.example/soap\n";

  PrintedErrorBox errors;
  relay::TProxyFormMain form((folder / "ProxyServer").string(), errors);
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) return 1;
  form.findChild<QLineEdit*>("edtPemKeyPhrase")->setText("secret");
  if (!Capture(form, output + "/window-stopped.png")) return 1;
  form.findChild<QPushButton*>("BitBtn1")->click();
  if (errors.failed || !Capture(form, output + "/window-listening.png")) return 1;
  return 0;
}
