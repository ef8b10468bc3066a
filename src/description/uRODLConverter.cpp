/*
 * Runs a conversion of a contract model into lines of text: the derived class's IntConvert fills
 * the buffer and Text joins its lines.
 */
#include "description/uRODLConverter.h"

#include "platform/Exceptions.h"
#include "platform/StringUtils.h"

namespace relay {

void TRODLConverter::Convert(const TRODLLibrary& aLibrary, const std::string& aTargetEntity) {
  // Checked before the clear, so an unknown name raises and leaves the previous text in place.
  if (!aTargetEntity.empty() && !aLibrary.FindService(aTargetEntity))
    throw Exception(Format("Invalid TargetEntity \"%s\"", aTargetEntity));
  fBuffer.clear();
  IntConvert(aLibrary, aTargetEntity);
}

std::string TRODLConverter::Text() const {
  std::size_t size = 0;
  for (const std::string& line : fBuffer) size += line.size() + 2;
  std::string text;
  text.reserve(size);
  for (const std::string& line : fBuffer) {
    text += line;
    text += "\r\n";
  }
  return text;
}

void TRODLConverter::Write(std::string_view aText, int anIndentation) {
  std::string& line = fBuffer.emplace_back(static_cast<std::size_t>(anIndentation), ' ');
  line += aText;
}

}  // namespace relay
