// The program: with --service the relay runs unattended (see ServiceMode.h); otherwise it
// registers the service's parts, opens the log beside the settings file, shows the main window
// until it is closed, and undoes the registrations in reverse order.
#include <QApplication>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <optional>

#include "app/ApplicationInfo.h"
#include "app/ErrorBox.h"
#include "app/MessageErrorBox.h"
#include "app/ProxyUnit.h"
#include "app/StartupRegistrations.h"
#include "log/RelayLog.h"
#include "service/CommandLine.h"
#include "service/ServiceMode.h"

namespace {

int RunWindow(int argc, char* argv[]) {
  relay::TStartupRegistrations registrations;
  QApplication application(argc, argv);
  relay::TMessageErrorBox errorBox;
  const std::string executable = relay::ExecutablePath();
  // A relay that cannot keep its log does not start: its calls would leave no trace.
  std::optional<relay::RelayLog> log;
  try {
    log.emplace(relay::LogOptions{relay::ExecutableFolder(executable) + "ProxyServer.log"});
  } catch (const std::exception& error) {
    errorBox.ShowError(relay::ApplicationTitle(executable), relay::ErrorBoxText(error.what()));
    return 1;
  }
  relay::TProxyFormMain form(executable, errorBox);
  form.show();
  return application.exec();
}

}  // namespace

int main(int argc, char* argv[]) {
  // A standard error whose reader went away (a closed terminal, a pipe to a logger that ended)
  // must cost its lines only, not the process: writes to it then fail instead of killing us.
  std::signal(SIGPIPE, SIG_IGN);
  const std::string program = std::filesystem::path(argv[0]).filename().string();
  relay::TCommandLine commandLine;
  try {
    commandLine = relay::ParseCommandLine({argv + 1, argv + argc});
  } catch (const relay::EUsageError& error) {
    std::cerr << program << ": " << error.what() << "\n\n" << relay::UsageText(program);
    return 2;
  }
  switch (commandLine.mode) {
    case relay::TCommandLine::TMode::kHelp: std::cout << relay::UsageText(program); return 0;
    case relay::TCommandLine::TMode::kVersion: std::cout << relay::VersionText(); return 0;
    case relay::TCommandLine::TMode::kService: return relay::RunService(commandLine.service, relay::ExecutablePath());
    case relay::TCommandLine::TMode::kWindow: break;
  }
  return RunWindow(argc, argv);
}
