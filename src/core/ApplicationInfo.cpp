/*
 * Derives a folder, a title and an error text from strings alone, without opening a file.
 */
#include "core/ApplicationInfo.h"

#include <filesystem>

#include "platform/Files.h"
#include "platform/StringUtils.h"

namespace relay {

std::string ExecutableFolder(std::string_view executablePath) {
  return Utf8FromPath(PathFromUtf8(executablePath).parent_path()) + "/";
}

std::string ApplicationTitle(std::string_view executablePath) {
  const std::string name = Utf8FromPath(PathFromUtf8(executablePath).stem());
  if (name.empty()) return name;
  return name.substr(0, 1) + LowerCase(name.substr(1));
}

std::string ErrorBoxText(std::string_view message) {
  std::string text(message);
  // Compared unsigned, so UTF-8 bytes above 127 count as above the full stop: "Failed" gains one,
  // "Failed!" doesn't.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  return text;
}

}  // namespace relay
