/*
 * Builds a contract model from its XML document. Read parses the text, checks the root and walks
 * the five top-level lists in turn; each reader fills an object that its owner has just added,
 * going down to parameters and elements. What the kinds have in common is read by ReadEntity,
 * which ReadComplex extends with two flags. An exception on the way discards the half-built
 * library, since the unique_ptr still owns it.
 */
#include "description/uXMLToRODL.h"

#include "platform/Exceptions.h"
#include "platform/StringUtils.h"
#include "soap/XmlDocument.h"

namespace relay {

namespace {

// The element children of aNode's child aListName named aItemName, in document order.
std::vector<TXMLNode> Items(const TXMLNode& aNode, std::string_view aListName, std::string_view aItemName) {
  std::vector<TXMLNode> items;
  for (const TXMLNode& child : aNode.FindChild(aListName).ChildNodes())
    if (child.IsElement() && child.Name() == aItemName) items.push_back(child);
  return items;
}

std::string Attr(const TXMLNode& aNode, std::string_view aName) {
  return std::string(aNode.AttributeValueOrDefault(aName));
}

void ReadEntity(const TXMLNode& aNode, TRODLEntity& anEntity) {
  anEntity.SetName(Attr(aNode, "Name"));
  // Converted only when the attribute is present, so a missing UID leaves the entity as it was
  // created.
  if (TXMLAttribute uid = aNode.FindAttribute("UID")) anEntity.SetUID(StringToGUID(uid.Value()));
  if (TXMLNode documentation = aNode.FindChild("Documentation")) anEntity.SetDocumentation(documentation.Text());
  // The child's element name is the key here: an element Foo whose Value is 1 sets the attribute
  // Foo to 1.
  for (const TXMLNode& attribute : aNode.FindChild("CustomAttributes").ChildNodes())
    if (attribute.IsElement()) anEntity.SetAttribute(std::string(attribute.Name()), Attr(attribute, "Value"));
}

void ReadComplex(const TXMLNode& aNode, TRODLComplexEntity& anEntity) {
  ReadEntity(aNode, anEntity);
  // The two flags lean opposite ways: only "0" turns AutoCreateParams off and only "1" turns
  // Abstract on, so the text "true" leaves the first on and the second off.
  anEntity.SetAutoCreateParams(Attr(aNode, "AutoCreateParams") != "0");
  anEntity.SetAbstract(Attr(aNode, "Abstract") == "1");
}

// Contract documents spell the 8-bit string type either way.
std::string DataType(const TXMLNode& aNode) {
  std::string type = Attr(aNode, "DataType");
  return SameText(type, "string") ? "AnsiString" : type;
}

TRODLParamFlag ParamFlag(const std::string& aFlag) {
  if (SameText(aFlag, "In")) return TRODLParamFlag::fIn;
  if (SameText(aFlag, "Out")) return TRODLParamFlag::fOut;
  if (SameText(aFlag, "InOut")) return TRODLParamFlag::fInOut;
  if (SameText(aFlag, "Result")) return TRODLParamFlag::fResult;
  // Nothing here catches this, so one unknown flag fails the whole read.
  throw Exception(Format("Invalid Parameter Flag \"%s\"", aFlag));
}

void ReadOperation(const TXMLNode& aNode, TRODLOperation& anOperation) {
  ReadComplex(aNode, anOperation);
  for (const TXMLNode& node : Items(aNode, "Parameters", "Parameter")) {
    // The flag is converted before AddParam runs, so an invalid one raises without adding a
    // parameter.
    TRODLOperationParam& param = anOperation.AddParam(ParamFlag(Attr(node, "Flag")));
    ReadEntity(node, param);
    param.SetDataType(DataType(node));
  }
}

void ReadService(const TXMLNode& aNode, TRODLService& aService) {
  ReadComplex(aNode, aService);
  aService.SetAncestor(Attr(aNode, "Ancestor"));
  aService.SetIsPrivate(Attr(aNode, "Private") == "1");
  for (const TXMLNode& interfaceNode : Items(aNode, "Interfaces", "Interface")) {
    // The reference is filled completely before the next AddInterface call, so it is not used
    // after the list has grown again.
    TRODLServiceInterface& anInterface = aService.AddInterface();
    ReadComplex(interfaceNode, anInterface);
    for (const TXMLNode& node : Items(interfaceNode, "Operations", "Operation")) ReadOperation(node, anInterface.AddOperation());
  }
}

// Takes the base type because structs and exceptions share this layout; Read passes both through
// here.
void ReadStruct(const TXMLNode& aNode, TRODLBaseStruct& aStruct) {
  ReadComplex(aNode, aStruct);
  aStruct.SetAncestor(Attr(aNode, "Ancestor"));
  for (const TXMLNode& node : Items(aNode, "Elements", "Element")) {
    TRODLTypedEntity& element = aStruct.AddElement();
    ReadEntity(node, element);
    element.SetDataType(DataType(node));
  }
}

void ReadEnum(const TXMLNode& aNode, TRODLEnum& anEnum) {
  ReadComplex(aNode, anEnum);
  for (const TXMLNode& node : Items(aNode, "EnumValues", "EnumValue")) ReadEntity(node, anEnum.AddValue());
}

// Uses ReadEntity, so the two flags of ReadComplex are not read for arrays.
void ReadArray(const TXMLNode& aNode, TRODLArray& anArray) {
  ReadEntity(aNode, anArray);
  anArray.SetElementType(DataType(aNode.FindChild("ElementType")));
}

}  // namespace

std::unique_ptr<TRODLLibrary> TXMLToRODL::Read(std::string_view aDocument) const {
  TXMLDocument document;
  TXMLParseResult parsed = document.TryParse(aDocument);
  if (!parsed.ok) throw EXMLDocError(LoadErrorText(parsed));
  TXMLNode root = document.RootElement();
  // The comparison is exact: a root spelled "library" is refused too.
  if (root.Name() != "Library") throw EXMLDocError("The contract document has no Library element");

  auto library = std::make_unique<TRODLLibrary>();
  ReadComplex(root, *library);
  library->SetNamespace(Attr(root, "Namespace"));
  for (const TXMLNode& node : Items(root, "Services", "Service")) ReadService(node, library->AddService());
  for (const TXMLNode& node : Items(root, "Structs", "Struct")) ReadStruct(node, library->AddStruct());
  for (const TXMLNode& node : Items(root, "Enums", "Enum")) ReadEnum(node, library->AddEnum());
  for (const TXMLNode& node : Items(root, "Arrays", "Array")) ReadArray(node, library->AddArray());
  for (const TXMLNode& node : Items(root, "Exceptions", "Exception")) ReadStruct(node, library->AddException());
  return library;
}

}  // namespace relay
