/*
 * Prints a contract model as XML by appending lines to one string. Convert opens the Library
 * element and walks services, structs, enums, arrays and exceptions in that order. Each entity
 * goes to a Writer method that emits the start tag, the documentation and custom attributes
 * through Info, then the content and the end tag. Element and attribute names have to match those
 * ContractReader looks up, so change both sides together.
 */
#include "description/ContractWriter.h"

#include <string_view>

#include "platform/StringUtils.h"

namespace relay {

namespace {

// The text as it can stand in a CDATA section: no trailing line ends or blanks, no control
// characters a parser would refuse, and no "]]>" that would close the section early.
std::string CDataText(std::string_view aText) {
  // Only the end of the view moves: leading blanks stay, and a text of nothing but blanks becomes
  // empty.
  while (!aText.empty() && (aText.back() == ' ' || aText.back() == '\t' || aText.back() == '\r' || aText.back() == '\n'))
    aText.remove_suffix(1);
  std::string out;
  out.reserve(aText.size());
  for (char c : aText)
    out += static_cast<unsigned char>(c) < 32 && c != '\t' && c != '\n' && c != '\r' ? ' ' : c;
  // The replacement is 6 characters long, so the search resumes 6 further on, just past it: after
  // a match at 1 it goes on at 7.
  for (std::size_t at = out.find("]]>"); at != std::string::npos; at = out.find("]]>", at + 6))
    out.replace(at, 3, "]]&gt;");
  return out;
}

const char* FlagName(ParamFlag aFlag) {
  switch (aFlag) {
    case ParamFlag::fIn: return "In";
    case ParamFlag::fOut: return "Out";
    case ParamFlag::fInOut: return "InOut";
    case ParamFlag::fResult: return "Result";
  }
  // The switch covers each enumerator, so this is reached only by a value cast from outside the
  // enum.
  return "In";
}

class Writer {
 public:
  void Line(std::string_view aText) {
    fText += aText;
    fText += "\r\n";
  }
  std::string NameAndUID(const ContractEntity& anEntity) const {
    return "Name=\"" + EscapeMarkup(anEntity.Name()) + "\" UID=\"" + GUIDToString(anEntity.UID()) + "\"";
  }
  void Info(const ContractEntity& anEntity) {
    if (!anEntity.Documentation().empty())
      Line("<Documentation><![CDATA[" + CDataText(anEntity.Documentation()) + "]]></Documentation>");
    // Leaving early avoids an empty CustomAttributes element.
    if (anEntity.Attributes().empty()) return;
    Line("<CustomAttributes>");
    // The name becomes the tag and is written as it is, so it must be a valid XML name; only the
    // value is escaped.
    for (const auto& [name, value] : anEntity.Attributes()) Line("<" + name + " Value=\"" + EscapeMarkup(value) + "\" />");
    Line("</CustomAttributes>");
  }
  void Operation(const ContractOperation& anOperation) {
    Line("<Operation " + NameAndUID(anOperation) + ">");
    Info(anOperation);
    Line("<Parameters>");
    // The result is not among Params(), so it needs its own block. It comes out first even if the
    // document that was read listed it last; its flag lets the reader put it back in its slot.
    if (const ContractParam* result = anOperation.OperationResult()) {
      Line("<Parameter Name=\"" + EscapeMarkup(result->Name()) + "\" DataType=\"" + EscapeMarkup(result->DataType()) +
           "\" Flag=\"Result\">");
      Info(*result);
      Line("</Parameter>");
    }
    for (const ContractParam& param : anOperation.Params()) {
      Line("<Parameter Name=\"" + EscapeMarkup(param.Name()) + "\" DataType=\"" + EscapeMarkup(param.DataType()) + "\" Flag=\"" +
           FlagName(param.Flag()) + "\" >");
      Info(param);
      Line("</Parameter>");
    }
    Line("</Parameters>");
    Line("</Operation>");
  }
  void Service(const ContractService& aService) {
    std::string extra;
    if (!aService.Ancestor().empty()) extra += " Ancestor=\"" + EscapeMarkup(aService.Ancestor()) + "\"";
    // Abstract and Private are written only when set, since the reader takes anything but "1" as
    // off.
    if (aService.Abstract()) extra += " Abstract=\"1\"";
    if (aService.IsPrivate()) extra += " Private=\"1\"";
    Line("<Service " + NameAndUID(aService) + extra + ">");
    Info(aService);
    Line("<Interfaces>");
    for (const ContractInterface& anInterface : aService.Interfaces()) {
      Line("<Interface " + NameAndUID(anInterface) + ">");
      Info(anInterface);
      Line("<Operations>");
      for (const ContractOperation& anOperation : anInterface.Operations()) Operation(anOperation);
      Line("</Operations>");
      Line("</Interface>");
    }
    Line("</Interfaces>");
    Line("</Service>");
  }
  // Serves structs and exceptions alike, which share their base class and differ here only in
  // aTag.
  void Struct(std::string_view aTag, const ContractBaseStruct& aStruct) {
    std::string extra;
    if (!aStruct.Ancestor().empty()) extra += " Ancestor=\"" + EscapeMarkup(aStruct.Ancestor()) + "\"";
    if (aStruct.Abstract()) extra += " Abstract=\"1\"";
    // Written for both states, because the reader takes anything but "0" as on: a struct with the
    // flag off would come back with it on if the attribute were left out.
    Line("<" + std::string(aTag) + " " + NameAndUID(aStruct) + " AutoCreateParams=\"" +
         (aStruct.AutoCreateParams() ? "1" : "0") + "\"" + extra + ">");
    Info(aStruct);
    Line("<Elements>");
    for (const ContractTypedEntity& element : aStruct.Elements()) {
      Line("<Element Name=\"" + EscapeMarkup(element.Name()) + "\" DataType=\"" + EscapeMarkup(element.DataType()) + "\">");
      Info(element);
      Line("</Element>");
    }
    Line("</Elements>");
    Line("</" + std::string(aTag) + ">");
  }
  void Enum(const ContractEnum& anEnum) {
    Line("<Enum " + NameAndUID(anEnum) + ">");
    Info(anEnum);
    Line("<EnumValues>");
    for (const ContractEnumValue& value : anEnum.Values()) {
      // Enum values, like parameters and elements, are written without their UID.
      Line("<EnumValue Name=\"" + EscapeMarkup(value.Name()) + "\">");
      Info(value);
      Line("</EnumValue>");
    }
    Line("</EnumValues>");
    Line("</Enum>");
  }
  void Array(const ContractArray& anArray) {
    Line("<Array " + NameAndUID(anArray) + ">");
    Info(anArray);
    Line("<ElementType DataType=\"" + EscapeMarkup(anArray.ElementType()) + "\" />");
    Line("</Array>");
  }
  // Moves the text out, so it has to be the last call on a Writer.
  std::string Take() { return std::move(fText); }

 private:
  std::string fText;
};

}  // namespace

std::string ContractWriter::Convert(const ContractLibrary& aLibrary) const {
  Writer out;
  out.Line("<?xml version=\"1.0\" encoding=\"utf-8\"?>");
  if (!fStyleSheet.empty()) out.Line("<?xml-stylesheet type=\"text/xsl\" href=\"" + EscapeMarkup(fStyleSheet) + "\"?>");
  // The trailing blank belongs to ns, so exactly one blank stands before UID with or without a
  // namespace.
  std::string ns = aLibrary.Namespace().empty() ? "" : "Namespace=\"" + EscapeMarkup(aLibrary.Namespace()) + "\" ";
  out.Line("<Library Name=\"" + EscapeMarkup(aLibrary.Name()) + "\" " + ns + "UID=\"" + GUIDToString(aLibrary.UID()) +
           "\" Version=\"3.0\">");
  out.Info(aLibrary);
  out.Line("<Services>");
  for (const ContractService& service : aLibrary.Services()) out.Service(service);
  out.Line("</Services>");
  out.Line("<Structs>");
  for (const ContractStruct& aStruct : aLibrary.Structs()) out.Struct("Struct", aStruct);
  out.Line("</Structs>");
  out.Line("<Enums>");
  for (const ContractEnum& anEnum : aLibrary.Enums()) out.Enum(anEnum);
  out.Line("</Enums>");
  out.Line("<Arrays>");
  for (const ContractArray& anArray : aLibrary.Arrays()) out.Array(anArray);
  out.Line("</Arrays>");
  // The four lists above are written even when empty; this one appears only when it has entries.
  if (!aLibrary.Exceptions().empty()) {
    out.Line("<Exceptions>");
    for (const ContractException& anException : aLibrary.Exceptions()) out.Struct("Exception", anException);
    out.Line("</Exceptions>");
  }
  out.Line("</Library>");
  return out.Take();
}

}  // namespace relay
