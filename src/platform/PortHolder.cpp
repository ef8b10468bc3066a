/*
 * Finds the process that listens on a TCP port and describes it by program, process number and
 * service. On Windows the system's table of listeners gives the process, which is then looked up
 * among processes and services; if the table has no owner, the caller's likely service is tried
 * instead. Elsewhere the answer is empty.
 */
#include "platform/PortHolder.h"

#ifdef _WIN32
#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>

#include <filesystem>
#include <vector>

#include "platform/Files.h"
#endif

namespace relay {

#ifdef _WIN32
namespace {

// All bits set, to stay apart from 0, which stands for a listed port with an unknown owner.
constexpr DWORD kNobody = ~DWORD(0);

// The process listening on aPort; 0 when the system lists the port without it, kNobody when no
// process listens there.
DWORD ListeningProcess(int aPort) {
  std::vector<unsigned char> table(16 * 1024);
  // The table can grow between two calls, so the size the system asked for may be too small again;
  // after three tries the port counts as unheld.
  for (int attempt = 0; attempt < 3; ++attempt) {
    ULONG size = static_cast<ULONG>(table.size());
    const DWORD result = ::GetExtendedTcpTable(table.data(), &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_LISTENER, 0);
    if (result == ERROR_INSUFFICIENT_BUFFER) {
      table.resize(size);
      continue;
    }
    if (result != NO_ERROR) return kNobody;
    const auto* rows = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(table.data());
    // The port is stored in network byte order: 8099 (0x1FA3) reads as 0xA31F on a little-endian
    // machine until ntohs swaps it.
    for (DWORD i = 0; i < rows->dwNumEntries; ++i)
      if (ntohs(static_cast<u_short>(rows->table[i].dwLocalPort)) == aPort) return rows->table[i].dwOwningPid;
    return kNobody;
  }
  return kNobody;
}

std::string ProgramName(DWORD aProcess) {
  // The limited query right is enough for the image path and is granted for more processes than
  // the full one. A process that cannot be opened is still reported, as "a program".
  HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, aProcess);
  if (!process) return "a program";
  wchar_t path[MAX_PATH];
  DWORD size = MAX_PATH;
  std::string name = "a program";
  if (::QueryFullProcessImageNameW(process, 0, path, &size)) name = Utf8FromPath(std::filesystem::path(path).filename());
  ::CloseHandle(process);
  return name;
}

// The name of the service that runs in aProcess, empty when none does.
std::string ServiceName(DWORD aProcess) {
  SC_HANDLE manager = ::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE);
  if (!manager) return {};
  std::vector<unsigned char> buffer(64 * 1024);
  DWORD needed = 0, count = 0, resume = 0;
  std::string name;
  if (::EnumServicesStatusExW(manager, SC_ENUM_PROCESS_INFO, SERVICE_WIN32, SERVICE_ACTIVE, buffer.data(),
                              static_cast<DWORD>(buffer.size()), &needed, &count, &resume, nullptr)) {
    const auto* services = reinterpret_cast<const ENUM_SERVICE_STATUS_PROCESSW*>(buffer.data());
    // The names point into buffer, so it must live until the copy is made. The first match ends
    // the search: a process that hosts several services is reported with one of them.
    for (DWORD i = 0; i < count && name.empty(); ++i)
      if (services[i].ServiceStatusProcess.dwProcessId == aProcess)
        name = Utf8FromPath(std::filesystem::path(services[i].lpServiceName));
  }
  ::CloseServiceHandle(manager);
  return name;
}

// The process of aService when it runs, else 0.
DWORD RunningServiceProcess(const std::string& aService) {
  SC_HANDLE manager = ::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  SC_HANDLE service =
      manager ? ::OpenServiceW(manager, PathFromUtf8(aService).wstring().c_str(), SERVICE_QUERY_STATUS) : nullptr;
  // The handles may be null here; the && chain then skips the query, and a null handle is not
  // closed.
  SERVICE_STATUS_PROCESS status{};
  DWORD size = 0;
  const bool running = service &&
                       ::QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                                              sizeof status, &size) &&
                       status.dwCurrentState == SERVICE_RUNNING;
  if (service) ::CloseServiceHandle(service);
  if (manager) ::CloseServiceHandle(manager);
  return running ? status.dwProcessId : 0;
}

}  // namespace

std::optional<PortHolder> FindPortHolder(int aPort, const std::string& aLikelyService) {
  const DWORD process = ListeningProcess(aPort);
  if (process == kNobody) return std::nullopt;
  // A known owner wins over aLikelyService, which is consulted just for owner 0.
  if (process != 0) return PortHolder{ProgramName(process), process, ServiceName(process)};
  const DWORD service = RunningServiceProcess(aLikelyService);
  if (service == 0) return std::nullopt;
  return PortHolder{ProgramName(service), service, aLikelyService};
}
#else
std::optional<PortHolder> FindPortHolder(int, const std::string&) { return std::nullopt; }
#endif

}  // namespace relay
