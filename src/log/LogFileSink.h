// The log's file: rotated by size, each line written through at once, opened anew on request (after
// a rotation tool moved or deleted it), and counting the lines it could not write.
#pragma once
#include <spdlog/sinks/rotating_file_sink.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace relay {

class LogFileSink final : public spdlog::sinks::sink {
 public:
  // Told when lines stop reaching the file, with why, and when they reach it again: once each.
  using Trouble = std::function<void(spdlog::level::level_enum aLevel, const std::string& aLine)>;

  // Raises spdlog_ex when the file cannot be opened for writing.
  LogFileSink(std::string aFilePath, std::size_t aMaxFileSize, std::size_t aMaxFiles, Trouble aTrouble);

  void log(const spdlog::details::log_msg& aMessage) override;
  void flush() override;
  void set_pattern(const std::string& aPattern) override;
  void set_formatter(std::unique_ptr<spdlog::formatter> aFormatter) override;

  // Opens the file at its path again, making it when it is gone. Raises spdlog_ex when that fails;
  // the file open until then stays in use.
  void Reopen();
  // Lines that could not be written since the sink was made.
  std::uint64_t WriteFailures() const noexcept { return fWriteFailures; }

 private:
  using File = spdlog::sinks::rotating_file_sink_st;
  std::shared_ptr<File> Open() const;
  void Failed(const std::string& aWhy);
  void Succeeded();

  const std::string fFilePath;
  const std::size_t fMaxFileSize, fMaxFiles;
  const Trouble fTrouble;
  std::mutex fLock;
  std::shared_ptr<File> fFile;
  std::unique_ptr<spdlog::formatter> fFormatter;  // kept for the file opened next
  std::atomic<std::uint64_t> fWriteFailures = 0;
  std::uint64_t fLostSinceFailing = 0;
  bool fFailing = false;
};

}  // namespace relay
