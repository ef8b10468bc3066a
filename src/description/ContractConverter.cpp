/*
 * Checks the target, has the derived writer fill a line buffer and joins those lines into one text
 * on request.
 */
#include "description/ContractConverter.h"

#include "platform/Exceptions.h"
#include "platform/StringUtils.h"

namespace relay {

void ContractConverter::Convert(const ContractLibrary& aLibrary, const std::string& aTargetEntity) {
  // The check comes before the clear, so a rejected target leaves the previous output in the
  // buffer.
  if (!aTargetEntity.empty() && !aLibrary.FindService(aTargetEntity))
    throw Exception(Format("Invalid TargetEntity \"%s\"", aTargetEntity));
  fBuffer.clear();
  fBuffer.reserve(512);
  IntConvert(aLibrary, aTargetEntity);
}

std::string ContractConverter::Text() const {
  std::size_t size = 0;
  // The 2 is for CR LF: lines of 3 and 5 characters reserve 5 + 7 = 12.
  for (const std::string& line : fBuffer) size += line.size() + 2;
  std::string text;
  text.reserve(size);
  for (const std::string& line : fBuffer) {
    text += line;
    text += "\r\n";
  }
  return text;
}

void ContractConverter::Write(std::initializer_list<std::string_view> aParts, int anIndentation) {
  std::size_t size = static_cast<std::size_t>(anIndentation);
  for (std::string_view part : aParts) size += part.size();
  std::string& line = fBuffer.emplace_back();
  line.reserve(size);
  line.append(static_cast<std::size_t>(anIndentation), ' ');
  for (std::string_view part : aParts) line += part;
}

}  // namespace relay
