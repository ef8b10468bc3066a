/*
 * Turns a parsed XML tree into a contract model, from the top down. Read checks the document and
 * its root, then adds one entity to the library for each listed node and passes both to the helper
 * for that kind. The helpers fill the common fields first, then their own, and descend into nested
 * lists. Entities of one kind keep document order, whatever order the sections come in.
 */
#include "description/ContractReader.h"

#include "platform/Exceptions.h"
#include "platform/StringUtils.h"
#include "soap/XmlDocument.h"

namespace relay {

namespace {

// The element children of aNode's child aListName named aItemName, in document order.
std::vector<XMLNode> Items(const XMLNode& aNode, std::string_view aListName, std::string_view aItemName) {
  // Names are compared exactly and only direct children count, so comments, text and other
  // elements between the items are skipped.
  std::vector<XMLNode> items;
  for (const XMLNode& child : aNode.FindChild(aListName).ChildNodes())
    if (child.IsElement() && child.Name() == aItemName) items.push_back(child);
  return items;
}

std::string Attr(const XMLNode& aNode, std::string_view aName) {
  return std::string(aNode.AttributeValueOrDefault(aName));
}

void ReadEntity(const XMLNode& aNode, ContractEntity& anEntity) {
  anEntity.SetName(Attr(aNode, "Name"));
  // Without a UID attribute the entity keeps its default Guid; one that is present must be well
  // formed, or the whole read fails.
  if (XMLAttribute uid = aNode.FindAttribute("UID")) anEntity.SetUID(StringToGUID(uid.Value()));
  if (XMLNode documentation = aNode.FindChild("Documentation")) anEntity.SetDocumentation(documentation.Text());
  // The tag itself is the attribute's name: an element Color with Value "red" becomes Color = red.
  // Tags that differ only in case share one entry, and the later value wins.
  for (const XMLNode& attribute : aNode.FindChild("CustomAttributes").ChildNodes())
    if (attribute.IsElement()) anEntity.SetAttribute(std::string(attribute.Name()), Attr(attribute, "Value"));
}

void ReadComplex(const XMLNode& aNode, ContractComplexEntity& anEntity) {
  ReadEntity(aNode, anEntity);
  // The two flags lean opposite ways: anything but "0" turns the first on, anything but "1" leaves
  // the second off. The value "true" therefore gives on here and off below.
  anEntity.SetAutoCreateParams(Attr(aNode, "AutoCreateParams") != "0");
  anEntity.SetAbstract(Attr(aNode, "Abstract") == "1");
}

// Contract documents spell the 8-bit string type either way.
std::string DataType(const XMLNode& aNode) {
  std::string type = Attr(aNode, "DataType");
  return SameText(type, "string") ? "AnsiString" : type;
}

ParamFlag ParamFlag(const std::string& aFlag) {
  if (SameText(aFlag, "In")) return ParamFlag::fIn;
  if (SameText(aFlag, "Out")) return ParamFlag::fOut;
  if (SameText(aFlag, "InOut")) return ParamFlag::fInOut;
  if (SameText(aFlag, "Result")) return ParamFlag::fResult;
  // An empty flag ends here too, so each parameter has to state its direction.
  throw Exception(Format("Invalid Parameter Flag \"%s\"", aFlag));
}

void ReadOperation(const XMLNode& aNode, ContractOperation& anOperation) {
  ReadComplex(aNode, anOperation);
  for (const XMLNode& node : Items(aNode, "Parameters", "Parameter")) {
    // The flag is needed before anything else, because it decides whether AddParam creates the
    // result or an ordinary item.
    ContractParam& param = anOperation.AddParam(ParamFlag(Attr(node, "Flag")));
    ReadEntity(node, param);
    param.SetDataType(DataType(node));
  }
}

void ReadService(const XMLNode& aNode, ContractService& aService) {
  ReadComplex(aNode, aService);
  aService.SetAncestor(Attr(aNode, "Ancestor"));
  aService.SetIsPrivate(Attr(aNode, "Private") == "1");
  for (const XMLNode& interfaceNode : Items(aNode, "Interfaces", "Interface")) {
    ContractInterface& anInterface = aService.AddInterface();
    ReadComplex(interfaceNode, anInterface);
    for (const XMLNode& node : Items(interfaceNode, "Operations", "Operation")) ReadOperation(node, anInterface.AddOperation());
  }
}

void ReadStruct(const XMLNode& aNode, ContractBaseStruct& aStruct) {
  ReadComplex(aNode, aStruct);
  aStruct.SetAncestor(Attr(aNode, "Ancestor"));
  for (const XMLNode& node : Items(aNode, "Elements", "Element")) {
    ContractTypedEntity& element = aStruct.AddElement();
    ReadEntity(node, element);
    element.SetDataType(DataType(node));
  }
}

void ReadEnum(const XMLNode& aNode, ContractEnum& anEnum) {
  ReadComplex(aNode, anEnum);
  for (const XMLNode& node : Items(aNode, "EnumValues", "EnumValue")) ReadEntity(node, anEnum.AddValue());
}

void ReadArray(const XMLNode& aNode, ContractArray& anArray) {
  ReadEntity(aNode, anArray);
  // The type stands on the ElementType child rather than on the array node, and gets the same
  // "string" mapping as parameters and elements.
  anArray.SetElementType(DataType(aNode.FindChild("ElementType")));
}

}  // namespace

std::unique_ptr<ContractLibrary> ContractReader::Read(std::string_view aDocument) const {
  XMLDocument document;
  XMLParseResult parsed = document.TryParse(aDocument);
  if (!parsed.ok) throw EXMLDocError(LoadErrorText(parsed));
  XMLNode root = document.RootElement();
  if (root.Name() != "Library") throw EXMLDocError("The contract document has no Library element");

  // Created only after both checks. If a helper below throws, the library goes with all it owns,
  // so a caller gets a full model or none.
  auto library = std::make_unique<ContractLibrary>();
  ReadComplex(root, *library);
  library->SetNamespace(Attr(root, "Namespace"));
  for (const XMLNode& node : Items(root, "Services", "Service")) ReadService(node, library->AddService());
  for (const XMLNode& node : Items(root, "Structs", "Struct")) ReadStruct(node, library->AddStruct());
  for (const XMLNode& node : Items(root, "Enums", "Enum")) ReadEnum(node, library->AddEnum());
  for (const XMLNode& node : Items(root, "Arrays", "Array")) ReadArray(node, library->AddArray());
  for (const XMLNode& node : Items(root, "Exceptions", "Exception")) ReadStruct(node, library->AddException());
  return library;
}

}  // namespace relay
