// The window program on Windows (ProxyServerWindow.exe): opens the log beside the settings file and
// shows the main window until it is closed.
#include <windows.h>

#include <optional>

#include "app/Win32ErrorBox.h"
#include "app/Win32Window.h"
#include "core/ApplicationInfo.h"
#include "log/RelayLog.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int showCommand) {
  relay::TWin32ErrorBox errorBox;
  const std::string executable = relay::ExecutablePath();
  // A relay that cannot keep its log does not start: its calls would leave no trace.
  std::optional<relay::RelayLog> log;
  try {
    log.emplace(relay::LogOptions{relay::ExecutableFolder(executable) + "ProxyServer.log"});
  } catch (const std::exception& error) {
    errorBox.ShowError(relay::ApplicationTitle(executable), relay::ErrorBoxText(error.what()));
    return 1;
  }
  relay::TWin32Window window(executable, errorBox);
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
