// The program: with --service the relay runs unattended (see ServiceMode.h); without it the window
// program beside this one (ProxyServerWindow) takes over. This program links
// no window library, so a server runs it without Qt or a display.
#ifdef _WIN32
#include <windows.h>

#include "platform/Files.h"
#include "service/WindowsService.h"
#else
#include <unistd.h>
#endif

#include <csignal>
#include <filesystem>
#include <iostream>

#include "core/ApplicationInfo.h"
#include "service/CommandLine.h"
#include "service/ServiceMode.h"

namespace {

#ifdef _WIN32
// The window is a program of its own: started, not waited for, so this console can close.
int OpenWindow(const std::string& program, char*[]) {
  const std::wstring window =
      relay::PathFromUtf8(relay::ExecutableFolder(relay::ExecutablePath()) + "ProxyServerWindow.exe").wstring();
  std::wstring commandLine = L"\"" + window + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(window.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
    std::cerr << program << ": the window program " << relay::Utf8FromPath(window)
              << " did not start; run the relay with --service (see --help).\n";
    return 2;
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return 0;
}

int RunService(const relay::ServiceOptions& options) {
  return relay::RunWindowsService(options, relay::ExecutablePath());
}

int ManageService(const relay::CommandLine& commandLine) {
  using Mode = relay::CommandLine::Mode;
  const std::string executable = relay::ExecutablePath();
  switch (commandLine.mode) {
    case Mode::kUninstallService: return relay::UninstallWindowsService();
    case Mode::kReloadService: return relay::ReloadWindowsService();
    case Mode::kGrantAccess: return relay::GrantWindowsAccess(executable, commandLine.service);
    case Mode::kRevokeAccess: return relay::RevokeWindowsAccess(executable, commandLine.service);
    default: return relay::InstallWindowsService(executable, commandLine);
  }
}
#else
int OpenWindow(const std::string& program, char* argv[]) {
  const std::string window = relay::ExecutableFolder(relay::ExecutablePath()) + "ProxyServerWindow";
  ::execv(window.c_str(), argv);
  std::cerr << program << ": the window is not installed beside this program (" << window
            << "); run the relay with --service (see --help), or build the window from the source.\n";
  return 2;
}

int RunService(const relay::ServiceOptions& options) { return relay::RunService(options, relay::ExecutablePath()); }

int ManageService(const relay::CommandLine&) {
  std::cerr << "ProxyServer: --install-service, --uninstall-service, --reload-service, --grant-access and "
               "--revoke-access are for Windows; on Linux install the package, whose systemd unit runs the service "
               "(systemctl reload qovix-relay).\n";
  return 2;
}
#endif

}  // namespace

int main(int argc, char* argv[]) {
#ifdef SIGPIPE
  // A standard error whose reader went away (a closed terminal, a pipe to a logger that ended)
  // must cost its lines only, not the process: writes to it then fail instead of killing us.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  const std::string program = std::filesystem::path(argv[0]).filename().string();
  relay::CommandLine commandLine;
  try {
    commandLine = relay::ParseCommandLine({argv + 1, argv + argc});
  } catch (const relay::EUsageError& error) {
    std::cerr << program << ": " << error.what() << "\n\n" << relay::UsageText(program);
    return 2;
  }
  switch (commandLine.mode) {
    case relay::CommandLine::Mode::kHelp: std::cout << relay::UsageText(program); return 0;
    case relay::CommandLine::Mode::kVersion: std::cout << relay::VersionText(); return 0;
    case relay::CommandLine::Mode::kService: return RunService(commandLine.service);
    case relay::CommandLine::Mode::kInstallService:
    case relay::CommandLine::Mode::kUninstallService:
    case relay::CommandLine::Mode::kReloadService:
    case relay::CommandLine::Mode::kGrantAccess:
    case relay::CommandLine::Mode::kRevokeAccess: return ManageService(commandLine);
    case relay::CommandLine::Mode::kWindow: break;
  }
  return OpenWindow(program, argv);
}
