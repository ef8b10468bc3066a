#include "log/LogFileSink.h"

#include <spdlog/pattern_formatter.h>

#include <cstdio>

#include "log/LogLine.h"

namespace relay {

LogFileSink::LogFileSink(std::string aFilePath, std::size_t aMaxFileSize, std::size_t aMaxFiles, Trouble aTrouble)
    : fFilePath(std::move(aFilePath)),
      fMaxFileSize(aMaxFileSize),
      fMaxFiles(aMaxFiles),
      fTrouble(std::move(aTrouble)),
      fFile(Open()),
      fFormatter(std::make_unique<spdlog::pattern_formatter>()) {}

std::shared_ptr<LogFileSink::File> LogFileSink::Open() const {
  spdlog::file_event_handlers handlers;
  // Unbuffered: each line is one write that succeeds or fails whole, and a line that failed is
  // never written later behind the ones after it.
  handlers.after_open = [](const spdlog::filename_t&, std::FILE* file) { std::setvbuf(file, nullptr, _IONBF, 0); };
  // Older files are numbered before the extension: ProxyServer.1.log, ProxyServer.2.log, ...
  return std::make_shared<File>(fFilePath, fMaxFileSize, fMaxFiles - 1, false, handlers);
}

void LogFileSink::log(const spdlog::details::log_msg& aMessage) {
  std::lock_guard lock(fLock);
  try {
    fFile->log(aMessage);
  } catch (const spdlog::spdlog_ex& error) {
    Failed(error.what());
    return;
  }
  Succeeded();
}

void LogFileSink::Failed(const std::string& aWhy) {
  ++fWriteFailures;
  ++fLostSinceFailing;
  if (fFailing) return;
  fFailing = true;
  fTrouble(spdlog::level::err, LogLine("log-write-failed")
                                   .Add("file", fFilePath)
                                   .Add("why", aWhy)
                                   .Add("counted-in", "relay_log_write_failures_total")
                                   .Text());
}

void LogFileSink::Succeeded() {
  if (!fFailing) return;
  fFailing = false;
  const std::string line =
      LogLine("log-written-again").Add("file", fFilePath).Add("lost", std::to_string(fLostSinceFailing)).Text();
  fLostSinceFailing = 0;
  // The file says where its gap is, too.
  try {
    fFile->log(spdlog::details::log_msg("relay", spdlog::level::info, line));
  } catch (const spdlog::spdlog_ex&) {
  }
  fTrouble(spdlog::level::info, line);
}

void LogFileSink::flush() {
  // Nothing is buffered: every line went through when it was logged.
}

void LogFileSink::set_pattern(const std::string& aPattern) {
  set_formatter(std::make_unique<spdlog::pattern_formatter>(aPattern));
}

void LogFileSink::set_formatter(std::unique_ptr<spdlog::formatter> aFormatter) {
  std::lock_guard lock(fLock);
  fFile->set_formatter(aFormatter->clone());
  fFormatter = std::move(aFormatter);
}

void LogFileSink::Reopen() {
  std::shared_ptr<File> file = Open();  // outside the lock: lines go on to the old file meanwhile
  std::lock_guard lock(fLock);
  file->set_formatter(fFormatter->clone());
  fFile.swap(file);
}

}  // namespace relay
