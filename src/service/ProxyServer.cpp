// The program: with --service the relay runs unattended (see ServiceMode.h); without it the window
// program beside this one (ProxyServerWindow, built from the source) takes over. This program links
// no window library, so a server runs it without Qt or a display.
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <iostream>

#include "core/ApplicationInfo.h"
#include "service/CommandLine.h"
#include "service/ServiceMode.h"

namespace {

int ShowWindow(const std::string& program, char* argv[]) {
  const std::string window = relay::ExecutableFolder(relay::ExecutablePath()) + "ProxyServerWindow";
  ::execv(window.c_str(), argv);
  std::cerr << program << ": the window is not installed beside this program (" << window
            << "); run the relay with --service (see --help), or build the window from the source.\n";
  return 2;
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
  return ShowWindow(program, argv);
}
