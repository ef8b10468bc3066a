/*
 * Opens the log on a file and standard error, and writes to it from two sides. Finished calls
 * arrive through the subscription, which holds the logger directly. Operator events from the free
 * functions go through the shared gLog pointer and are dropped while no log is open. The
 * constructor publishes the logger only once it is fully set up, and the destructor ends the
 * subscription before withdrawing it.
 */
#include "log/RelayLog.h"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <filesystem>
#include <mutex>

#include "log/LogFileSink.h"
#include "log/LogLine.h"
#include "platform/Exceptions.h"
#include "platform/StringUtils.h"

namespace relay {
namespace {

double Milliseconds(std::chrono::nanoseconds aDuration) {
  return std::chrono::duration<double, std::milli>(aDuration).count();
}

std::string CallLine(const CallRecord& aCall) {
  LogLine line("call");
  line.Add("from", aCall.client).Add("op", aCall.operation).Add("code", aCall.hospitalCode);
  line.Add("result", CallResultName(aCall.result));
  if (aCall.result == CallResult::Refused) line.Add("why", aCall.refusal);
  if (aCall.result != CallResult::Answered && !aCall.faultClass.empty())
    line.Add("fault.class", aCall.faultClass).Add("fault.text", aCall.faultText);
  line.AddMilliseconds("ms", Milliseconds(aCall.duration));
  line.Add("attempts", std::to_string(aCall.attempts.size()));
  for (std::size_t i = 0; i < aCall.attempts.size(); ++i) {
    const AttemptRecord& attempt = aCall.attempts[i];
    // Attempts are numbered from 1, so the second one's server appears as attempt2.server.
    const std::string key = "attempt" + std::to_string(i + 1) + ".";
    line.Add(key + "server", attempt.server).Add(key + "outcome", OutcomeName(attempt.outcome));
    if (!attempt.reason.empty()) line.Add(key + "reason", attempt.reason);
    line.AddMilliseconds(key + "ms", Milliseconds(attempt.duration));
  }
  return line.Text();
}

// The open log, for the operator's events; calls reach it through their subscription.
std::mutex gLogLock;
std::shared_ptr<spdlog::logger> gLog;

// Returns a shared copy, so a logger in use outlives a RelayLog destroyed meanwhile, and no line
// is written under gLogLock.
std::shared_ptr<spdlog::logger> OpenLog() {
  std::lock_guard lock(gLogLock);
  return gLog;
}

// Takes a function rather than a line, so it is called only when a log is open and the level is
// enabled.
template <typename MakeLine>
void LogEvent(spdlog::level::level_enum aLevel, MakeLine aMakeLine) {
  std::shared_ptr<spdlog::logger> log = OpenLog();
  if (log && log->should_log(aLevel)) log->log(aLevel, aMakeLine().Text());
}

}  // namespace

RelayLog::RelayLog(const LogOptions& anOptions) {
  // Made absolute first, since a bare file name has an empty parent path.
  const std::filesystem::path folder = std::filesystem::absolute(anOptions.filePath).parent_path();
  if (!std::filesystem::is_directory(folder))
    throw EFOpenError(Format("Cannot write the log in %s: the folder does not exist", folder.string()));
  auto standardError = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
  // The file's trouble goes where the operator still looks: its lines are the ones going missing.
  auto trouble = [standardError, told = anOptions.onFileTrouble](spdlog::level::level_enum level,
                                                                 const std::string& line) {
    // Goes straight to the sink, not through the logger: LogFileSink calls this while holding its
    // own lock, and a line sent through the logger would come back to that sink and deadlock.
    standardError->log(spdlog::details::log_msg("relay", level, line));
    // The flag is true when writing starts to fail and false when it works again.
    if (told) told(level != spdlog::level::info, line);
  };
  try {
    fFile = std::make_shared<LogFileSink>(anOptions.filePath, anOptions.maxFileSize, anOptions.maxFiles, trouble);
  } catch (const spdlog::spdlog_ex& error) {
    throw EFOpenError(error.what());
  }
  fLogger = std::make_shared<spdlog::logger>("relay", spdlog::sinks_init_list{fFile, standardError});
  // Reaches both sinks. The file sink keeps its formatter, so a reopened file has the same line
  // format.
  fLogger->set_pattern("%Y-%m-%dT%H:%M:%S.%e%z %l %v");
  // Each line reaches the file at once: an operator reads it while the relay runs.
  fLogger->flush_on(spdlog::level::info);
  {
    std::lock_guard lock(gLogLock);
    gLog = fLogger;
  }
  // The raw pointer is enough because fLogger is held until the destructor has ended this
  // subscription. Faults and refusals are logged as warnings.
  fCalls = CallSubscription([log = fLogger.get()](const CallRecord& call) {
    const auto level = call.result == CallResult::Answered ? spdlog::level::info : spdlog::level::warn;
    if (log->should_log(level)) log->log(level, CallLine(call));
  });
}

RelayLog::~RelayLog() {
  fCalls = CallSubscription();
  std::lock_guard lock(gLogLock);
  // Clears the pointer only if it is still this log's, so a RelayLog opened later keeps receiving
  // events.
  if (gLog == fLogger) gLog.reset();
}

void RelayLog::Reopen() {
  try {
    // If opening fails, the sink goes on with the file it had, so the caller can report the error
    // and logging continues.
    fFile->Reopen();
  } catch (const spdlog::spdlog_ex& error) {
    throw EFOpenError(error.what());
  }
}

std::uint64_t RelayLog::WriteFailures() const noexcept { return fFile->WriteFailures(); }

void LogListenerStarted(int aPort) {
  LogEvent(spdlog::level::info, [&] { return LogLine("listener-started").Add("port", std::to_string(aPort)); });
}

void LogListenerStopped() {
  LogEvent(spdlog::level::info, [] { return LogLine("listener-stopped"); });
}

void LogSettingsSaved(const std::string& aFileName) {
  LogEvent(spdlog::level::info, [&] { return LogLine("settings-saved").Add("file", aFileName); });
}

void LogStartRefused(const std::string& aReason) {
  LogEvent(spdlog::level::warn, [&] { return LogLine("start-refused").Add("why", aReason); });
}

void LogNotice(const LogLine& aLine) {
  LogEvent(spdlog::level::info, [&] { return aLine; });
}

void LogWarning(const LogLine& aLine) {
  LogEvent(spdlog::level::warn, [&] { return aLine; });
}

}  // namespace relay
