// The relay's log: one line per event, to a file rotated by size and to standard error. While a
// RelayLog lives it writes a line for every finished call (see CallEvents.h) and for the
// operator's events below; without one, nothing is written anywhere.
//
// A call line holds the caller's address, the operation, the hospital code, the result, the total
// time and every upstream attempt with its server, outcome, reason and time. No other parameter
// content, no password and no pass phrase is ever written.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "log/CallEvents.h"
#include "log/LogLine.h"

namespace spdlog {
class logger;
}

namespace relay {

class LogFileSink;

struct LogOptions {
  std::string filePath;  // the current file; older ones get .1, .2, ... before the extension
  std::size_t maxFileSize = 10 * 1024 * 1024;
  std::size_t maxFiles = 5;  // the current file included
  // Told, besides standard error, when lines stop reaching the file and when they reach it again:
  // where standard error is read by nobody, such as a Windows service.
  std::function<void(bool aFailing, const std::string& aLine)> onFileTrouble{};
};

class RelayLog {
 public:
  // Raises EFOpenError when the file cannot be opened for writing. One log at a time per process.
  explicit RelayLog(const LogOptions& anOptions);
  ~RelayLog();
  RelayLog(const RelayLog&) = delete;
  RelayLog& operator=(const RelayLog&) = delete;

  // Opens the file at its path again, as rotation tools expect: one they moved or deleted is made
  // anew. Raises EFOpenError when that fails; the file open until then stays in use.
  void Reopen();
  // Lines that could not be written to the file; standard error is told once each time that starts.
  std::uint64_t WriteFailures() const noexcept;

 private:
  std::shared_ptr<LogFileSink> fFile;
  std::shared_ptr<spdlog::logger> fLogger;
  CallSubscription fCalls;
};

// The operator's events.
void LogListenerStarted(int aPort);
void LogListenerStopped();
void LogSettingsSaved(const std::string& aFileName);
void LogStartRefused(const std::string& aReason);
// Any other event, e.g. the service's reload and stop.
void LogNotice(const LogLine& aLine);
void LogWarning(const LogLine& aLine);

}  // namespace relay
