// The window program (ProxyServerWindow), which ProxyServer runs when it is started without
// --service: opens the log beside the settings file and shows the main window until it is closed.
#include <QApplication>
#include <csignal>
#include <optional>

#include "app/MessageErrorBox.h"
#include "app/QtWindow.h"
#include "core/ApplicationInfo.h"
#include "log/RelayLog.h"

int main(int argc, char* argv[]) {
  // A standard error whose reader went away (a closed terminal, a pipe to a logger that ended)
  // must cost its lines only, not the process: writes to it then fail instead of killing us.
  std::signal(SIGPIPE, SIG_IGN);
  QApplication application(argc, argv);
  relay::MessageErrorBox errorBox;
  const std::string executable = relay::ExecutablePath();
  // A relay that cannot keep its log does not start: its calls would leave no trace.
  std::optional<relay::RelayLog> log;
  try {
    log.emplace(relay::LogOptions{relay::ExecutableFolder(executable) + "ProxyServer.log"});
  } catch (const std::exception& error) {
    errorBox.ShowError(relay::ApplicationTitle(executable), relay::ErrorBoxText(error.what()));
    return 1;
  }
  relay::QtWindow form(executable, errorBox);
  form.show();
  return application.exec();
}
