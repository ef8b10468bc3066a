// Files and paths named by UTF-8 text, the same way on every platform.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace relay {

// A path from UTF-8 text and back. std::filesystem::path(std::string) would read the text in
// Windows' ANSI code page, so "Müller.pem" would name another file.
std::filesystem::path PathFromUtf8(std::string_view text);
std::string Utf8FromPath(const std::filesystem::path& path);

// Text that changes whenever the file is replaced or rewritten (device and file number, size,
// last write); nullopt when the file cannot be found.
std::optional<std::string> FileIdentity(const std::string& fileName);

// What the file is when it is there but no regular file: "a folder", "a FIFO", "a device", "a socket" or
// "a special file". Found without opening it, since opening a FIFO waits for a writer and a device may
// never end. Empty for a regular file and for one that cannot be found (the open that follows says why).
std::string NonRegularFileKind(const std::string& fileName);

// Writes the content beside the file and moves it over the file, so a crash leaves either the old
// file or the new one. On Linux the new file keeps the old one's mode; on Windows it takes its
// folder's inherited permissions. False when any step fails (the file is then unchanged) or the
// existing file is read-only.
bool ReplaceFileContent(const std::string& fileName, std::string_view content);

// The running program's own file.
std::string ExecutablePath();

}  // namespace relay
