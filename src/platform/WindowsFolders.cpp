/*
 * Works out the relay's folders from the system's known folders, with fixed paths to fall back on,
 * and tests whether a program lies under Program Files. Paths stay wide inside and are converted
 * to UTF-8 at the edges.
 */
#ifdef _WIN32
#include "platform/WindowsFolders.h"

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <filesystem>

#include "platform/Files.h"

namespace relay {
namespace {

std::filesystem::path KnownFolder(const KNOWNFOLDERID& anId, const wchar_t* aFallback) {
  wchar_t* folder = nullptr;
  std::filesystem::path path = aFallback;
  if (::SHGetKnownFolderPath(anId, KF_FLAG_DEFAULT, nullptr, &folder) == S_OK) path = folder;
  ::CoTaskMemFree(folder);
  return path;
}

// The closing backslash lets a file name be appended directly.
std::string RelayFolderIn(const std::filesystem::path& aFolder) { return Utf8FromPath(aFolder / "Qovix Relay") + "\\"; }

}  // namespace

std::string MachineDataFolder() { return RelayFolderIn(KnownFolder(FOLDERID_ProgramData, L"C:\\ProgramData")); }

std::string UserDataFolder() {
  const std::string folder = RelayFolderIn(KnownFolder(FOLDERID_LocalAppData, L"C:\\Users\\Default\\AppData\\Local"));
  std::error_code error;
  // With an error code nothing is thrown when creation fails; the path is returned regardless.
  std::filesystem::create_directories(PathFromUtf8(folder), error);
  return folder;
}

bool IsInstalledProgram(const std::string& aProgram) {
  const std::filesystem::path programFiles = KnownFolder(FOLDERID_ProgramFiles, L"C:\\Program Files");
  const std::filesystem::path program = PathFromUtf8(aProgram).lexically_normal();
  // Compares whole path components without regard to case, so "C:\Program Files (x86)" does not
  // pass for "C:\Program Files". Normalizing first resolves any "..".
  const auto [end, rest] = std::mismatch(programFiles.begin(), programFiles.end(), program.begin(), program.end(),
                                         [](const auto& a, const auto& b) {
                                           return ::CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) ==
                                                  CSTR_EQUAL;
                                         });
  return end == programFiles.end();
}

}  // namespace relay
#endif
