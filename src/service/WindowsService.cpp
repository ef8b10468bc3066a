/*
 * Runs the relay under the Service Control Manager, and installs, removes, reloads and grants
 * access to that service from separate command runs. RunWindowsService fills gRunning and gives
 * its thread to the dispatcher; ServiceMain, on a thread the dispatcher starts, registers
 * OnControl and stays in RunService until the relay ends. Requests come in through OnControl as
 * posted events, and states go out through Report. The command functions share no memory with the
 * running service and reach it by name through the manager.
 */
#include "service/WindowsService.h"

#include <windows.h>
#include <shlobj.h>

#include <atomic>
#include <iostream>
#include <mutex>
#include <thread>

#include "platform/Files.h"
#include "core/ApplicationInfo.h"
#include "platform/ServiceEvents.h"
#include "platform/WindowsFolders.h"
#include "service/ServiceAccount.h"
#include "service/ServiceMode.h"
#include "service/ServiceNotify.h"
#include "service/WindowsServiceAccess.h"

namespace relay {
namespace {

// Must equal the last part of kEventSourceKey, since RegisterEventSourceW looks the source up by
// this name.
const std::wstring kServiceName = L"QovixRelay";
const std::wstring kDisplayName = L"Qovix claims relay";
const std::wstring kEventSourceKey = L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\QovixRelay";
constexpr DWORD kEventText = 1;  // the one message of EventMessages.mc: "%1"

std::wstring Wide(const std::string& text) { return PathFromUtf8(text).wstring(); }

// Gives the system's text without its line end and full stop, so that it can end a message:
// "Access is denied." becomes "Access is denied". A code without a text gives its number, as in
// "error 1234".
std::string ErrorText(DWORD error) {
  wchar_t* text = nullptr;
  ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = text ? Utf8FromPath(std::filesystem::path(text)) : "error " + std::to_string(error);
  ::LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
    message.pop_back();
  return message;
}

// Closes the handle at the end of its scope. Null is allowed, so a failed open can be held and
// tested.
struct ServiceHandle {
  SC_HANDLE handle;
  ~ServiceHandle() {
    if (handle) ::CloseServiceHandle(handle);
  }
};

// What the Service Control Manager knows of the running service.
struct Running {
  std::mutex lock;
  SERVICE_STATUS_HANDLE handle = nullptr;
  SERVICE_STATUS status{SERVICE_WIN32_OWN_PROCESS, SERVICE_START_PENDING, 0, NO_ERROR, 0, 0, 0};
  const ServiceOptions* options = nullptr;
  std::string executablePath;
  std::atomic<bool> served = false;  // ServiceMain ran: the service manager started us
};
Running gRunning;

// Without a handle, as in a console run, this does nothing, so the Notify functions may be called
// either way. The checkpoint counts up through pending states and is 0 otherwise: start pending
// gives 1, running 0, stop pending 1, stopped 0.
void Report(DWORD state, DWORD waitHintMs = 0, int exitStatus = 0) {
  std::lock_guard lock(gRunning.lock);
  if (!gRunning.handle) return;
  SERVICE_STATUS& status = gRunning.status;
  status.dwCurrentState = state;
  // Stop, shutdown and parameter change are taken only while running. kReloadControl needs no bit
  // here, because Windows passes on the user-defined codes 128 to 255 without one.
  status.dwControlsAccepted =
      state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN | SERVICE_ACCEPT_PARAMCHANGE : 0;
  // The relay's exit status is no Win32 error code: a status of 1 is sent as
  // ERROR_SERVICE_SPECIFIC_ERROR with 1 in the service-specific field, where RunWindowsService
  // reads it back.
  status.dwWin32ExitCode = exitStatus == 0 ? NO_ERROR : ERROR_SERVICE_SPECIFIC_ERROR;
  status.dwServiceSpecificExitCode = static_cast<DWORD>(exitStatus);
  status.dwWaitHint = waitHintMs;
  status.dwCheckPoint = (state == SERVICE_RUNNING || state == SERVICE_STOPPED) ? 0 : status.dwCheckPoint + 1;
  ::SetServiceStatus(gRunning.handle, &status);
}

// Only posts an event and returns, since the manager waits for the handler; the new state is
// reported later through Report. Interrogate needs no more than NO_ERROR, as the manager keeps the
// last reported status.
DWORD WINAPI OnControl(DWORD control, DWORD, void*, void*) {
  switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN: PostServiceEvent(ServiceEvent::kStop); return NO_ERROR;
    case SERVICE_CONTROL_PARAMCHANGE:
    case kReloadControl: PostServiceEvent(ServiceEvent::kReload); return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE: return NO_ERROR;
    default: return ERROR_CALL_NOT_IMPLEMENTED;
  }
}

void WINAPI ServiceMain(DWORD, wchar_t**) {
  // Set before anything can fail, so that once the manager has called, RunWindowsService does not
  // go on to a console run.
  gRunning.served = true;
  {
    // The block ends the lock before Report takes the same mutex, which is not recursive.
    std::lock_guard lock(gRunning.lock);
    gRunning.handle = ::RegisterServiceCtrlHandlerExW(kServiceName.c_str(), OnControl, nullptr);
    if (!gRunning.handle) return;
  }
  // The start checks read certificates and build the TLS context: seconds, not minutes.
  Report(SERVICE_START_PENDING, 30'000);
  const int exitStatus = RunService(*gRunning.options, gRunning.executablePath);
  Report(SERVICE_STOPPED, 0, exitStatus);
}

// Keeps an argument with spaces or tabs in one piece on the service's command line. An empty one
// becomes a pair of quotes, or it would vanish; a quote inside gets a backslash before it.
std::string Quoted(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

void SetRegistryValue(HKEY key, const wchar_t* name, DWORD type, const void* data, DWORD size) {
  ::RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size);
}

}  // namespace

void NotifyReady(const std::string&) { Report(SERVICE_RUNNING); }

void NotifyReloading() {}

// The wait hint is ten seconds more than the grace, in milliseconds: a grace of 30 s gives 40,000.
void NotifyStopping(std::chrono::seconds grace) {
  Report(SERVICE_STOP_PENDING, static_cast<DWORD>((grace + std::chrono::seconds(10)).count() * 1000));
}

// The text becomes the %1 of message 1, which Event Viewer finds through the EventMessageFile
// value set at installation. Without a source handle the text is dropped.
void WriteSystemLog(SystemLogKind kind, const std::string& text) {
  HANDLE source = ::RegisterEventSourceW(nullptr, kServiceName.c_str());
  if (!source) return;
  const std::wstring wide = Wide(text);
  const wchar_t* strings[] = {wide.c_str()};
  const WORD type = kind == SystemLogKind::kError     ? EVENTLOG_ERROR_TYPE
                    : kind == SystemLogKind::kWarning ? EVENTLOG_WARNING_TYPE
                                                       : EVENTLOG_INFORMATION_TYPE;
  ::ReportEventW(source, type, 0, kEventText, nullptr, 1, 0, strings, nullptr);
  ::DeregisterEventSource(source);
}

// The dispatcher blocks until the service has stopped, so options, which gRunning only points to,
// outlives its use in ServiceMain. Both fields must be set before the dispatcher starts.
int RunWindowsService(const ServiceOptions& options, const std::string& executablePath) {
  gRunning.options = &options;
  gRunning.executablePath = executablePath;
  std::wstring name = kServiceName;
  const SERVICE_TABLE_ENTRYW table[] = {{name.data(), ServiceMain}, {nullptr, nullptr}};
  // Wine's dispatcher may report a failure after the service ran and stopped: that run counts.
  const bool dispatched = ::StartServiceCtrlDispatcherW(table);
  if (dispatched || gRunning.served) return static_cast<int>(gRunning.status.dwServiceSpecificExitCode);
  // This error means that the manager did not start the process, as in a console start; any other
  // is reported as a failure.
  if (::GetLastError() != ERROR_FAILED_SERVICE_CONTROLLER_CONNECT) {
    std::cerr << "ProxyServer: the Service Control Manager refused the service: " << ErrorText(::GetLastError())
              << std::endl;
    return 1;
  }
  return RunService(options, executablePath);  // started from a console
}

int InstallWindowsService(const std::string& executablePath, const CommandLine& commandLine) {
  const std::vector<std::string>& serviceArguments = commandLine.serviceArguments;
  // The service starts in the system folder: files given relative to here must stay these files.
  std::string serviceCommand = Quoted(executablePath) + " --service";
  for (std::size_t i = 0; i < serviceArguments.size(); ++i) {
    std::string argument = serviceArguments[i];
    // A file is known by the option before it: with C:\Relay as the current folder, --log
    // relay.log is stored as C:\Relay\relay.log. Another option that takes a file has to be added
    // here.
    if (i > 0 && (serviceArguments[i - 1] == "--settings" || serviceArguments[i - 1] == "--pass-phrase-file" ||
                  serviceArguments[i - 1] == "--log"))
      argument = Utf8FromPath(std::filesystem::absolute(PathFromUtf8(argument)));
    serviceCommand += ' ';
    serviceCommand += Quoted(argument);
  }
  ServiceHandle manager{::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE)};
  if (!manager.handle) {
    std::cerr << "ProxyServer: cannot open the Service Control Manager (run as administrator): "
              << ErrorText(::GetLastError()) << std::endl;
    return 1;
  }
  // Starts with Windows, after Tcpip; a second null ends the list of dependencies. A virtual
  // account has no password, hence the last null.
  ServiceHandle service{::CreateServiceW(manager.handle, kServiceName.c_str(), kDisplayName.c_str(),
                                          SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
                                          SERVICE_ERROR_NORMAL, Wide(serviceCommand).c_str(), nullptr, nullptr,
                                          L"Tcpip\0\0", Wide(kServiceAccount).c_str(), nullptr)};
  if (!service.handle) {
    std::cerr << "ProxyServer: the service was not installed: " << ErrorText(::GetLastError()) << std::endl;
    return 1;
  }
  std::wstring description =
      L"Relays hospital claims calls over mutual TLS to the insurer's servers. Settings, certificates and log: " +
      Wide(MachineDataFolder());
  SERVICE_DESCRIPTIONW text{description.data()};
  ::ChangeServiceConfig2W(service.handle, SERVICE_CONFIG_DESCRIPTION, &text);
  // Back after a crash, as systemd's Restart=on-failure does; a clean stop stays stopped.
  SC_ACTION restart[] = {{SC_ACTION_RESTART, 5'000}, {SC_ACTION_RESTART, 5'000}, {SC_ACTION_RESTART, 60'000}};
  // The failure count returns to 0 after 86,400 s, one day, without a failure. The first two
  // failures restart after 5 s, the third and later ones after 60 s.
  SERVICE_FAILURE_ACTIONSW actions{86'400, nullptr, nullptr, 3, restart};
  ::ChangeServiceConfig2W(service.handle, SERVICE_CONFIG_FAILURE_ACTIONS, &actions);

  HKEY key = nullptr;
  if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kEventSourceKey.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) == ERROR_SUCCESS) {
    const std::wstring messages = Wide(executablePath);
    SetRegistryValue(key, L"EventMessageFile", REG_EXPAND_SZ, messages.c_str(),
                     static_cast<DWORD>((messages.size() + 1) * sizeof(wchar_t)));
    const DWORD types = EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE;
    SetRegistryValue(key, L"TypesSupported", REG_DWORD, &types, sizeof types);
    ::RegCloseKey(key);
  }
  std::cout << "Installed the service " << kWindowsServiceName << " as " << kServiceAccount << ": " << serviceCommand
            << std::endl;
  const int granted = GrantWindowsAccess(executablePath, commandLine.service);
  std::cout << "Start it with: sc start " << kWindowsServiceName << std::endl;
  return granted;
}

// The service is deleted before its event source and firewall rules go, so a refused deletion
// leaves those in place.
int UninstallWindowsService() {
  ServiceHandle manager{::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT)};
  ServiceHandle service{manager.handle ? ::OpenServiceW(manager.handle, kServiceName.c_str(),
                                                         SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE)
                                        : nullptr};
  if (!service.handle) {
    std::cerr << "ProxyServer: the service is not installed or cannot be opened (run as administrator): "
              << ErrorText(::GetLastError()) << std::endl;
    return 1;
  }
  SERVICE_STATUS status{};
  if (::ControlService(service.handle, SERVICE_CONTROL_STOP, &status)) {
    // Calls in flight finish first: wait as long as the service says it needs.
    for (int waited = 0; status.dwCurrentState != SERVICE_STOPPED && waited < 600; ++waited) {
      // At most 600 waits of 500 ms, five minutes in all; after that the deletion is tried anyway.
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      if (!::QueryServiceStatus(service.handle, &status)) break;
    }
  }
  // Only marks the service for deletion: Windows removes it once it has stopped and the open
  // handles to it are closed.
  if (!::DeleteService(service.handle)) {
    std::cerr << "ProxyServer: the service was not removed: " << ErrorText(::GetLastError()) << std::endl;
    return 1;
  }
  ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, kEventSourceKey.c_str());
  CloseFirewall();
  std::cout << "Removed the service " << kWindowsServiceName << "; its settings and log stay in "
            << MachineDataFolder() << std::endl;
  return 0;
}

// Opens the firewall even when a file could not be granted, so one run reports on both; returns 0
// only when both worked.
int GrantWindowsAccess(const std::string& executablePath, const ServiceOptions& options) {
  const std::vector<std::string> failures = GrantServiceAccess(options, executablePath);
  for (const std::string& failure : failures)
    std::cerr << "ProxyServer: " << kServiceAccount << " was not given access to " << failure << std::endl;
  const std::string folder = ExecutableFolder(executablePath);
  const bool opened = OpenFirewall({folder + "ProxyServer.exe", folder + "ProxyServerWindow.exe"}, options.listen.port);
  if (failures.empty() && opened)
    std::cout << "Gave " << kServiceAccount << " its files and opened the firewall for the relay on port "
              << options.listen.port << " (rule \"" << kFirewallRuleName << "\")" << std::endl;
  return failures.empty() && opened ? 0 : 1;
}

int RevokeWindowsAccess(const std::string& executablePath, const ServiceOptions& options) {
  RevokeServiceAccess(options, executablePath);
  CloseFirewall();
  return 0;
}

// Returns 0 when the service has taken the control. The settings are read after that, so 0 does
// not mean they were accepted.
int ReloadWindowsService() {
  ServiceHandle manager{::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT)};
  ServiceHandle service{
      manager.handle ? ::OpenServiceW(manager.handle, kServiceName.c_str(), SERVICE_USER_DEFINED_CONTROL) : nullptr};
  SERVICE_STATUS status{};
  if (!service.handle || !::ControlService(service.handle, kReloadControl, &status)) {
    std::cerr << "ProxyServer: the service did not take the reload: " << ErrorText(::GetLastError()) << std::endl;
    return 1;
  }
  return 0;
}

}  // namespace relay
