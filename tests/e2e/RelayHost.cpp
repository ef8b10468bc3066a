// e2e_relay_host: the real relay window, driven as an operator would, for end-to-end tests.
//   e2e_relay_host --client F --key F --root F [--passphrase P] [--server URL]...
//                  [--upstream-timeout-ms N]
// Writes ProxyServer.ini beside itself with the files and servers given, types the pass phrase,
// presses Start Server and prints "Relay listening: <status line> | <Registered to>" (or
// "Relay failed: <error>" and ends). Then it serves until its stdin closes. A line
// "screenshot FILE" on stdin saves a picture of the window and answers "saved FILE"; "log off"
// and "log on" close and reopen the log (ProxyServer.log beside the host, as the program keeps
// it) and answer "log off" / "log on".
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <thread>

#include "core/ApplicationInfo.h"
#include "app/QtWindowPeer.h"
#include "core/SettingsFile.h"
#include "log/RelayLog.h"

namespace {

struct HostOptions {
  std::map<std::string, std::string> files{{"--client", ""}, {"--key", ""}, {"--root", ""}};
  std::string passPhrase;
  std::vector<std::string> servers;
  int upstreamTimeoutMs = 0;  // 0 keeps the build's limits
};

HostOptions ParseArguments(int argc, char** argv) {
  HostOptions options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i], value = argv[i + 1];
    if (name == "--server")
      options.servers.push_back(value);
    else if (name == "--passphrase")
      options.passPhrase = value;
    else if (name == "--upstream-timeout-ms")
      options.upstreamTimeoutMs = std::stoi(value);
    else if (options.files.count(name))
      options.files[name] = value;
    else
      throw std::invalid_argument("unknown option " + name);
  }
  return options;
}

// Errors of the window's handlers go to stderr and are remembered, so the host can say why it
// did not start.
class PrintedErrorBox : public relay::ErrorBox {
 public:
  void ShowError(const std::string& title, const std::string& text) override {
    std::cerr << title << ": " << text << std::endl;
    last = text;
  }
  std::string last;
};

void WriteSettingsFile(const HostOptions& options) {
  const std::string folder = relay::ExecutableFolder(relay::ExecutablePath());
  relay::SettingsFile file(folder);
  // A fresh file: entries of a longer server list from an earlier run would otherwise remain.
  std::filesystem::remove(file.FileName());
  file.Save({options.files.at("--client"), options.files.at("--key"), options.files.at("--root"), options.servers, {}});
}

template <typename Control>
Control& Find(QWidget& form, const char* name) {
  auto* control = form.findChild<Control*>(name);
  if (!control) throw std::logic_error(std::string("the window has no control ") + name);
  return *control;
}

std::string LogFile() { return relay::ExecutableFolder(relay::ExecutablePath()) + "ProxyServer.log"; }

// Reads commands from stdin on its own thread; the window's thread carries them out.
void FollowStdin(QWidget& form, std::optional<relay::RelayLog>& log) {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::function<void()> command;
    if (line.rfind("screenshot ", 0) == 0) {
      const QString path = QString::fromStdString(line.substr(11));
      command = [&form, path] {
        form.grab().save(path);
        std::cout << "saved " << path.toStdString() << std::endl;
      };
    } else if (line == "log off" || line == "log on") {
      command = [&log, line] {
        log.reset();
        if (line == "log on") log.emplace(relay::LogOptions{LogFile()});
        std::cout << line << std::endl;
      };
    } else {
      continue;
    }
    QMetaObject::invokeMethod(&form, command, Qt::BlockingQueuedConnection);
  }
  QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

}  // namespace

int main(int argc, char* argv[]) {
  HostOptions options;
  try {
    options = ParseArguments(argc, argv);
    WriteSettingsFile(options);
  } catch (const std::exception& error) {
    std::cerr << "e2e_relay_host: " << error.what() << std::endl;
    return 2;
  }
  std::optional<relay::RelayLog> log{relay::LogOptions{LogFile()}};
  QApplication application(argc, argv);
  PrintedErrorBox errorBox;
  relay::QtWindow form(relay::ExecutablePath(), errorBox);
  if (options.upstreamTimeoutMs > 0) {
    const std::chrono::milliseconds limit(options.upstreamTimeoutMs);
    relay::QtWindowPeer::RelayOf(form).SetUpstreamTimeouts({.connect = limit, .read = limit});
  }
  form.show();

  Find<QLineEdit>(form, "edtPemKeyPhrase").setText(QString::fromStdString(options.passPhrase));
  Find<QPushButton>(form, "BitBtn1").click();
  if (Find<QPushButton>(form, "BitBtn1").text() != "Stop") {
    std::cout << "Relay failed: " << errorBox.last << std::endl;
    return 1;
  }
  std::cout << "Relay listening: " << Find<QLabel>(form, "Label2").text().toStdString() << " | "
            << Find<QLabel>(form, "lblCertSubject").text().toStdString() << std::endl;

  std::thread commands(FollowStdin, std::ref(form), std::ref(log));
  const int result = application.exec();
  commands.join();
  return result;
}
