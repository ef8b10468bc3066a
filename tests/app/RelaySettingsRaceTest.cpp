#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <atomic>
#include <thread>

#include "support/TempFolder.h"
#include "app/QtWindowPeer.h"
#include "app/QtWindow.h"

namespace relay {
namespace {

class IgnoredErrorBox : public ErrorBox {
 public:
  void ShowError(const std::string&, const std::string&) override {}
};

// Each value the window writes is made of one repeated letter, so a torn read shows as a mix;
// server lines carry a scheme before it, since Add takes nothing else.
const std::string kScheme = "http://";

bool Whole(const std::string& value) {
  return value.find_first_not_of(value.empty() ? ' ' : value.front()) == std::string::npos;
}

// A relayed call taking the configuration while the window changes it always sees whole values.
// Build with RELAY_TSAN to have the thread sanitizer check the same run.
TEST(RelaySettingsRaceTest, ReaderNeverSeesATornValue) {
  test::TempFolder folder;
  IgnoredErrorBox errors;
  QtWindow form(folder.File("ProxyServer"), errors);
  auto* clientCert = form.findChild<QLineEdit*>("fileClientPEM");
  auto* passPhrase = form.findChild<QLineEdit*>("edtPemKeyPhrase");
  auto* server = form.findChild<QLineEdit*>("Edit1");
  auto* add = form.findChild<QPushButton*>("z");

  Relay& relay = QtWindowPeer::RelayOf(form);
  clientCert->setText("x");  // replaces the default path, which is not made of one letter

  std::atomic<bool> done = false;
  std::atomic<int> torn = 0;
  std::thread reader([&] {
    while (!done) {
      const RelayConfigPtr config = relay.Config();
      const RelaySettings& settings = config->settings;
      if (!Whole(settings.clientCertFile) || !Whole(settings.keyPassPhrase)) ++torn;
      for (const auto& line : settings.servers) torn += !Whole(line.substr(kScheme.size()));
    }
  });
  for (int i = 0; i < 300; ++i) {
    const QString value(200 + i, QChar('a' + i % 26));
    clientCert->setText(value);
    passPhrase->setText(value);
    server->setText(QString::fromStdString(kScheme) + value);
    add->click();
  }
  done = true;
  reader.join();
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(relay.Config()->settings.servers.size(), 300u);
}

}  // namespace
}  // namespace relay
