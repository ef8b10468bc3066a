// The window program on Windows (ProxyServerWindow.exe): opens its log and shows the main window
// until it is closed.
#include <windows.h>

#include <optional>

#include "app/Win32ErrorBox.h"
#include "app/Win32Window.h"
#include "core/ApplicationInfo.h"
#include "log/RelayLog.h"
#include "platform/WindowsFolders.h"

namespace {

struct WindowFolderPaths {
  std::string settings;  // where ProxyServer.ini is, and the default certificate paths
  std::string log;       // where ProxyServer.log is
};

// A copy run from a folder of its own keeps its settings and log beside itself. Installed under
// Program Files, which users cannot write, it shares the machine's settings and certificates with
// the service, and each user gets a log of their own, so the window never writes the service's.
WindowFolderPaths WindowFolders(const std::string& anExecutable) {
  if (!relay::IsInstalledProgram(anExecutable)) {
    const std::string beside = relay::ExecutableFolder(anExecutable);
    return {beside, beside};
  }
  return {relay::MachineDataFolder(), relay::UserDataFolder()};
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int showCommand) {
  relay::Win32ErrorBox errorBox;
  const std::string executable = relay::ExecutablePath();
  const WindowFolderPaths folders = WindowFolders(executable);
  // A relay that cannot keep its log does not start: its calls would leave no trace.
  std::optional<relay::RelayLog> log;
  try {
    log.emplace(relay::LogOptions{folders.log + "ProxyServer.log"});
  } catch (const std::exception& error) {
    errorBox.ShowError(relay::ApplicationTitle(executable), relay::ErrorBoxText(error.what()));
    return 1;
  }
  relay::Win32Window window(executable, folders.settings, errorBox);
  errorBox.SetOwner(window.Handle());
  window.Show(showCommand);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    // Tab, Shift+Tab and the arrow keys move between the controls as in a dialog.
    if (IsDialogMessageW(window.Handle(), &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
