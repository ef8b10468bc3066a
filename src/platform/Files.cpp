/*
 * Wraps the file operations that differ between Windows and POSIX: naming a file's present state,
 * replacing its content and finding the running program. Names are UTF-8 strings, converted
 * through PathFromUtf8 where Windows needs wide ones. Both versions of ReplaceFileContent fill a
 * temporary file beside the target, flush it and only then rename it over the target, so a failure
 * before the rename leaves the old content in place.
 */
#include "platform/Files.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <vector>

#include "platform/StringUtils.h"

namespace relay {

std::filesystem::path PathFromUtf8(std::string_view text) {
  // Going through char8_t makes the path decode the bytes as UTF-8; Windows would read a plain
  // char string in its own code page.
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string Utf8FromPath(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::string NonRegularFileKind(const std::string& fileName) {
  // With an error code, status() reports failure through the type instead of throwing. It follows
  // symbolic links, so a link to a folder counts as a folder.
  std::error_code error;
  switch (std::filesystem::status(PathFromUtf8(fileName), error).type()) {
    case std::filesystem::file_type::regular:
    case std::filesystem::file_type::not_found:
    case std::filesystem::file_type::none: return {};
    case std::filesystem::file_type::directory: return "a folder";
    case std::filesystem::file_type::fifo: return "a FIFO";
    case std::filesystem::file_type::block:
    case std::filesystem::file_type::character: return "a device";
    case std::filesystem::file_type::socket: return "a socket";
    default: return "a special file";
  }
}

#ifdef _WIN32

namespace {
std::wstring Wide(const std::string& fileName) { return PathFromUtf8(fileName).wstring(); }

struct FileHandle {
  HANDLE handle;
  ~FileHandle() {
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  }
};
}  // namespace

// Asks for no access rights, only attributes, and shares everything, so other users of the file
// are not blocked. The backup flag lets folders be opened too.
std::optional<std::string> FileIdentity(const std::string& fileName) {
  // No inode numbers here: the volume serial and the file index name the file.
  FileHandle file{::CreateFileW(Wide(fileName).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
  BY_HANDLE_FILE_INFORMATION info{};
  if (file.handle == INVALID_HANDLE_VALUE || !::GetFileInformationByHandle(file.handle, &info)) return std::nullopt;
  return Format("%d:%d.%d:%d.%d:%d.%d", static_cast<long long>(info.dwVolumeSerialNumber),
                static_cast<long long>(info.nFileIndexHigh), static_cast<long long>(info.nFileIndexLow),
                static_cast<long long>(info.nFileSizeHigh), static_cast<long long>(info.nFileSizeLow),
                static_cast<long long>(info.ftLastWriteTime.dwHighDateTime),
                static_cast<long long>(info.ftLastWriteTime.dwLowDateTime));
}

bool ReplaceFileContent(const std::string& fileName, std::string_view content) {
  const std::wstring target = Wide(fileName);
  const DWORD attributes = ::GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) return false;
  std::wstring temporary;
  HANDLE file = INVALID_HANDLE_VALUE;
  // CREATE_NEW fails on a name already present, such as a leftover, so the next number is tried:
  // for process 1234 the suffix goes from .1234-0 to .1234-1.
  for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
    temporary = target + L"." + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(attempt);
    file = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  // WriteFile takes a 32-bit count, so at most 1 MiB goes out at a time: 2.5 MiB takes at least
  // three writes. A write of zero bytes counts as failure, or the loop might not end.
  for (std::string_view rest = content; ok && !rest.empty();) {
    DWORD written = 0;
    ok = ::WriteFile(file, rest.data(), static_cast<DWORD>(std::min<std::size_t>(rest.size(), 1 << 20)), &written,
                     nullptr) &&
         written > 0;
    rest.remove_prefix(written);
  }
  // The handle was opened without sharing, so it must be closed before the file can be renamed.
  ok = ok && ::FlushFileBuffers(file);
  ::CloseHandle(file);
  // rename() never replaces an existing file on Windows; MoveFileEx does, in one step.
  if (!ok || !::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    ::DeleteFileW(temporary.c_str());
    return false;
  }
  return true;
}

std::string ExecutablePath() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    // A result equal to the buffer size means the path was cut off, so the buffer doubles and the
    // call is repeated. If the call fails, the length is 0 and the path comes back empty.
    if (length < buffer.size()) return Utf8FromPath(std::filesystem::path(std::wstring(buffer.data(), length)));
    buffer.resize(buffer.size() * 2);
  }
}

#else

// Device and inode name the file; size and modification time show changes within it. A replacement
// by rename brings a new inode.
std::optional<std::string> FileIdentity(const std::string& fileName) {
  struct stat info {};
  if (::stat(fileName.c_str(), &info) != 0) return std::nullopt;
  return Format("%d:%d:%d:%d.%d", static_cast<long long>(info.st_dev), static_cast<long long>(info.st_ino),
                static_cast<long long>(info.st_size), static_cast<long long>(info.st_mtim.tv_sec),
                static_cast<long long>(info.st_mtim.tv_nsec));
}

namespace {
// write() may accept only part of the bytes: if 4 of 10 are taken, the loop goes on with the other
// 6. An interrupted call is repeated.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}
}  // namespace

bool ReplaceFileContent(const std::string& fileName, std::string_view content) {
  struct stat existing {};
  const bool exists = ::stat(fileName.c_str(), &existing) == 0;
  // rename() needs write permission on the folder, not on the target, so without this check a
  // read-only file would be replaced.
  if (exists && ::access(fileName.c_str(), W_OK) != 0) return false;
  std::string temporary = fileName + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return false;
  // mkstemp creates the file for its owner alone, so the old file's permission bits are carried
  // over, or 0644 is set for a new one.
  const mode_t mode = exists ? (existing.st_mode & 07777) : 0644;
  const bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, content) && ::fsync(fd) == 0;
  // The order matters: close() runs even after a failed write, so the descriptor is not leaked,
  // and the rename happens only when everything before it succeeded.
  if (::close(fd) != 0 || !ok || ::rename(temporary.c_str(), fileName.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

// Linux keeps this link to the running program; read_symlink throws filesystem_error if it cannot
// be read.
std::string ExecutablePath() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

#endif

}  // namespace relay
