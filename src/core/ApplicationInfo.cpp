#include "core/ApplicationInfo.h"

#include <filesystem>

#include "platform/StringUtils.h"

namespace relay {

std::string ExecutablePath() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

std::string ExecutableFolder(std::string_view executablePath) {
  return std::filesystem::path(executablePath).parent_path().string() + "/";
}

std::string ApplicationTitle(std::string_view executablePath) {
  const std::string name = std::filesystem::path(executablePath).stem().string();
  if (name.empty()) return name;
  return name.substr(0, 1) + LowerCase(name.substr(1));
}

std::string ErrorBoxText(std::string_view message) {
  std::string text(message);
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  return text;
}

}  // namespace relay
