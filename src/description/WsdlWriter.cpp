/*
 * Turns a contract library into the text of a WSDL document. IntConvert drives the work: it
 * settles the target namespace, has SelectServices flatten each chosen service and its ancestors
 * into one operation list, then writes the schema types followed by messages, port types, bindings
 * and services. These sections refer to each other purely by name, so the methods that write them
 * must build names such as "Calc___AddRequest" or "CalcBinding" in the same way. Type references
 * go through MapType, which keeps them in step with the declarations. Location, namespace and
 * requested schema have to be set before the conversion starts.
 */
#include "description/WsdlWriter.h"

#include <algorithm>
#include <array>
#include <set>
#include <utility>

#include "platform/Exceptions.h"
#include "platform/StringUtils.h"

namespace relay {

// Lines are written from parts rather than through Format: the document is generated for every
// request, and this keeps it to one allocation per line.

namespace {

// Names may carry a leading "___" that keeps them clear of reserved words elsewhere.
std::string_view S(std::string_view aName) { return aName.starts_with("___") ? aName.substr(3) : aName; }

// Replaces both kinds of quote as well, so the result fits an attribute value (the service
// address) and element text (documentation). Working character by character in one pass keeps the
// ampersands it adds from being escaped again.
std::string Escaped(std::string_view aText) {
  std::string out;
  out.reserve(aText.size());
  for (char c : aText) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

// Contract type names with a direct XML Schema counterpart; MapType compares them ignoring case.
// The array size has to follow the number of entries, because a size that is too large would leave
// empty pairs at the end.
constexpr std::array<std::pair<std::string_view, std::string_view>, 15> kSchemaTypes{{
    {"Integer", "int"}, {"DateTime", "dateTime"}, {"Double", "double"}, {"Currency", "double"},
    {"WideString", "string"}, {"AnsiString", "string"}, {"Int64", "long"}, {"Boolean", "boolean"},
    {"Binary", "base64Binary"}, {"Xml", "anyType"}, {"Guid", "string"}, {"Decimal", "decimal"},
    {"Utf8String", "string"}, {"XsDateTime", "dateTime"}, {"Variant", "anyType"},
}};

// A struct that only wraps one element and is marked anonymous stands for that element's type.
const ContractTypedEntity* AnonymousWrapped(const ContractLibrary& aLibrary, std::string_view aDataType) {
  // Only structs are looked up, so the name of an array or an exception gives nullptr. The count
  // must be exactly one, which also makes front() valid.
  const ContractStruct* wrapper = aLibrary.FindStruct(std::string(aDataType));
  if (!wrapper || wrapper->Attribute("Anonymous") != "1" || wrapper->Count() != 1) return nullptr;
  return &wrapper->Elements().front();
}

// An fInOut parameter passes both tests and so appears in request and response. fResult passes
// neither, because the result is kept apart from the parameters and WriteMessages writes it
// itself.
bool IsInput(ParamFlag aFlag) { return aFlag == ParamFlag::fIn || aFlag == ParamFlag::fInOut; }
bool IsOutput(ParamFlag aFlag) { return aFlag == ParamFlag::fOut || aFlag == ParamFlag::fInOut; }

}  // namespace

// Tries the built-in table first, so a contract type with the same name as an entry is hidden by
// it. An anonymous wrapper is then followed to its element: one around a WideString yields
// "xs:string". Any other name is taken as a type of this document under "tns:". The returned name
// is a view into the table, the argument or the model, so it must not outlive them.
WsdlWriter::SchemaType WsdlWriter::MapType(const ContractLibrary& aLibrary, std::string_view aDataType) const {
  for (const auto& [name, schemaType] : kSchemaTypes)
    if (SameText(name, aDataType)) return {"xs:", schemaType};
  if (const ContractTypedEntity* inner = AnonymousWrapped(aLibrary, aDataType))
    return MapType(aLibrary, inner->DataType());
  return {"tns:", S(aDataType)};
}

// Blank text writes nothing, so no empty tags appear. aMiddleOnly leaves out the annotation
// element around the text, as port types and their operations carry their documentation element
// directly; the text then also stays at the given indentation instead of three further in.
void WsdlWriter::WriteDocumentation(const std::string& aText, std::string_view aPrefix, int anIndentation,
                                     bool aMiddleOnly) {
  if (Trim(aText).empty()) return;
  const int inner = aMiddleOnly ? anIndentation : anIndentation + 3;
  if (!aMiddleOnly) Write({"<", aPrefix, "annotation>"}, anIndentation);
  Write({"<", aPrefix, "documentation>"}, inner);
  Write(Escaped(aText), inner);
  Write({"</", aPrefix, "documentation>"}, inner);
  if (!aMiddleOnly) Write({"</", aPrefix, "annotation>"}, anIndentation);
}

// Writes the struct's own elements first and, if asked, those of each ancestor after them, so that
// a derived type is listed flat. With A derived from B and B from A, the elements of A and B are
// written once each and the walk stops when A comes up again.
void WsdlWriter::WriteElements(const ContractLibrary& aLibrary, const ContractBaseStruct& aStruct, bool aWithAncestors) {
  // A cyclic ancestor chain in a hand-made document must not loop forever.
  std::set<const ContractBaseStruct*> seen;
  for (const ContractBaseStruct* current = &aStruct; current && seen.insert(current).second;
       current = aWithAncestors ? aLibrary.FindStruct(current->Ancestor()) : nullptr) {
    for (const ContractTypedEntity& element : current->Elements()) {
      const SchemaType type = MapType(aLibrary, element.DataType());
      std::string_view occurs;
      // Each variant starts with the quote that closes the type attribute and ends the tag. A
      // wrapper makes its element optional: "Age" with an anonymous wrapper around Integer gets
      // type "xs:int" and minOccurs 0, or nillable instead if the wrapper says so. The second
      // lookup cannot fail, since AnonymousWrapped has just found the same struct.
      if (AnonymousWrapped(aLibrary, element.DataType()))
        occurs = aLibrary.FindStruct(element.DataType())->Attribute("Nillable") == "1"
                     ? "\" nillable=\"1\">"
                     : "\" minOccurs=\"0\" maxOccurs=\"1\">";
      else
        occurs = "\">";
      Write({"<xs:element name=\"", S(element.Name()), "\" type=\"", type.prefix, type.name, occurs}, 15);
      WriteDocumentation(element.Documentation(), "xs:", 15);
      Write("</xs:element>", 15);
    }
  }
}

void WsdlWriter::WriteStruct(const ContractLibrary& aLibrary, const ContractStruct& aStruct) {
  // MapType puts the inner type in place of a one-element wrapper, so no reference needs a
  // declaration of the wrapper.
  if (aStruct.Attribute("Anonymous") == "1") return;
  Write({"<xs:complexType name=\"", S(aStruct.Name()), "\">"}, 9);
  WriteDocumentation(aStruct.Documentation(), "xs:", 9);
  Write("<xs:sequence>", 12);
  WriteElements(aLibrary, aStruct, true);
  // The wildcard comes last in the sequence, so additional elements are accepted after the
  // declared ones.
  if (aStruct.Attribute("lax") == "1") Write("<xs:any namespace=\"##any\" processContents=\"lax\"/>", 15);
  Write("</xs:sequence>", 12);
  Write("</xs:complexType>", 9);
}

// Describes the array as a restriction of the SOAP encoding's Array type, with the element type
// given in an attribute: an array of Integer gets "xs:int[]". That attribute belongs to the WSDL
// namespace, hence the n1 prefix declared on the same tag.
void WsdlWriter::WriteArray(const ContractLibrary& aLibrary, const ContractArray& anArray) {
  const SchemaType element = MapType(aLibrary, anArray.ElementType());
  Write({"<xs:complexType name=\"", S(anArray.Name()), "\">"}, 9);
  WriteDocumentation(anArray.Documentation(), "xs:", 9);
  Write("<xs:complexContent>", 12);
  Write("<xs:restriction base=\"soapenc:Array\">", 15);
  Write("<xs:sequence />", 18);
  Write({"<xs:attribute ref=\"soapenc:arrayType\" n1:arrayType=\"", element.prefix, element.name,
         "[]\" xmlns:n1=\"http://schemas.xmlsoap.org/wsdl/\" />"},
        18);
  Write("</xs:restriction>", 15);
  Write("</xs:complexContent>", 12);
  Write("</xs:complexType>", 9);
}

void WsdlWriter::WriteException(const ContractLibrary& aLibrary, const ContractException& anException) {
  const std::string elementName = anException.Attribute("ElementName");
  const std::string elementType = anException.Attribute("ElementType");
  // Two attributes choose the form. ElementName alone gives an element with an unnamed type inside
  // it. ElementType names the complex type in place of the exception's own name, and with
  // ElementName also set an element of that type follows. With neither, there is just a complex
  // type under the exception's name.
  const bool wrapped = !elementName.empty() && elementType.empty();
  if (wrapped) {
    Write({"<xs:element name=\"", elementName, "\">"}, 9);
    WriteDocumentation(anException.Documentation(), "xs:", 9);
    Write("<xs:complexType>", 9);
  } else {
    Write({"<xs:complexType name=\"", elementType.empty() ? S(anException.Name()) : elementType, "\">"}, 9);
    WriteDocumentation(anException.Documentation(), "xs:", 9);
  }
  // Unlike structs, exceptions express inheritance through an extension of the base type. That is
  // why WriteElements is told to leave the ancestors out: their elements would otherwise be
  // described twice.
  const bool extends = !anException.Ancestor().empty();
  if (extends) {
    const SchemaType base = MapType(aLibrary, anException.Ancestor());
    Write("<xs:complexContent>", 9);
    Write({"<xs:extension base=\"", base.prefix, base.name, "\">"}, 9);
  }
  Write("<xs:sequence>", 12);
  WriteElements(aLibrary, anException, false);
  Write("</xs:sequence>", 12);
  if (extends) {
    Write("</xs:extension>", 9);
    Write("</xs:complexContent>", 9);
  }
  Write("</xs:complexType>", 9);
  if (wrapped) Write("</xs:element>", 9);
  if (!elementType.empty() && !elementName.empty())
    Write({"<xs:element name=\"", elementName, "\" type=\"", elementType, "\" />"}, 9);
}

void WsdlWriter::WritePart(const ContractLibrary& aLibrary, const ContractParam& aParam) {
  const SchemaType type = MapType(aLibrary, aParam.DataType());
  Write({"<wsdl:part name=\"", S(aParam.Name()), "\" type=\"", type.prefix, type.name, "\" />"}, 6);
}

// Writes a request and a response message for each operation, the response even when it has no
// parts. Operation Add of service Calc gives "Calc___AddRequest" and "Calc___AddResponse"; the
// service name keeps equal operation names of two services apart. The result comes before the out
// parameters in the response.
void WsdlWriter::WriteMessages(const ContractLibrary& aLibrary, const ServiceOperations& aService) {
  const std::string_view service = S(aService.service->Name());
  for (const ContractOperation* operation : aService.operations) {
    const std::string_view name = S(operation->Name());
    Write({"<wsdl:message name=\"", service, "___", name, "Request\">"}, 3);
    for (const ContractParam& param : operation->Params())
      if (IsInput(param.Flag())) WritePart(aLibrary, param);
    Write("</wsdl:message>", 3);
    Write({"<wsdl:message name=\"", service, "___", name, "Response\">"}, 3);
    if (const ContractParam* result = operation->OperationResult()) WritePart(aLibrary, *result);
    for (const ContractParam& param : operation->Params())
      if (IsOutput(param.Flag())) WritePart(aLibrary, param);
    Write("</wsdl:message>", 3);
  }
}

// The port type bears the plain service name, which WriteBinding refers to, and its operations
// point to the message names made by WriteMessages.
void WsdlWriter::WritePortType(const ServiceOperations& aService) {
  const std::string_view service = S(aService.service->Name());
  Write({"<wsdl:portType name=\"", service, "\">"}, 3);
  WriteDocumentation(aService.service->Documentation(), "wsdl:", 6, true);
  for (const ContractOperation* operation : aService.operations) {
    const std::string_view name = S(operation->Name());
    Write({"<wsdl:operation name=\"", name, "\">"}, 6);
    WriteDocumentation(operation->Documentation(), "wsdl:", 6, true);
    Write({"<wsdl:input message=\"tns:", service, "___", name, "Request\" />"}, 9);
    Write({"<wsdl:output message=\"tns:", service, "___", name, "Response\" />"}, 9);
    Write("</wsdl:operation>", 6);
  }
  Write("</wsdl:portType>", 3);
}

void WsdlWriter::WriteBinding(const std::string& aLibraryName, const ServiceOperations& aService) {
  const std::string_view service = S(aService.service->Name());
  // Built once because input and output of every operation share it. For library Lib and service
  // Calc the namespace is "urn:Lib-Calc".
  const std::string body = "<soap:body use=\"encoded\" encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\" "
                           "namespace=\"urn:" + aLibraryName + "-" + std::string(service) + "\" />";
  Write({"<wsdl:binding name=\"", service, "Binding\" type=\"tns:", service, "\">"}, 3);
  WriteDocumentation(aService.service->Documentation(), "xs:", 6);
  Write("<soap:binding style=\"rpc\" transport=\"http://schemas.xmlsoap.org/soap/http\" />", 6);
  for (const ContractOperation* operation : aService.operations) {
    const std::string_view name = S(operation->Name());
    Write({"<wsdl:operation name=\"", name, "\">"}, 9);
    // Without an Action attribute the SOAP action is derived from the names, as in
    // "urn:Lib-Calc#Add". A given action that has no colon is prefixed, so "Foo" becomes
    // "urn:Foo", while "urn:x" stays as it is.
    const std::string action = operation->Attribute("Action");
    if (action.empty())
      Write({"<soap:operation soapAction=\"urn:", aLibraryName, "-", service, "#", name, "\" style=\"rpc\" />"}, 12);
    else
      Write({"<soap:operation soapAction=\"", action.find(':') == std::string::npos ? "urn:" : "", action,
             "\" style=\"rpc\" />"},
            12);
    Write("<wsdl:input>", 12);
    Write(body, 15);
    Write("</wsdl:input>", 12);
    Write("<wsdl:output>", 12);
    Write(body, 15);
    Write("</wsdl:output>", 12);
    Write("</wsdl:operation>", 9);
  }
  Write("</wsdl:binding>", 3);
}

void WsdlWriter::WriteService(const ServiceOperations& aService) {
  const std::string_view service = S(aService.service->Name());
  std::string query(service);
  // A space is written as a plus sign in a query string, so "My Service" is asked for as
  // "My+Service". Only this copy changes; the name attributes keep the space.
  std::ranges::replace(query, ' ', '+');
  Write({"<wsdl:service name=\"", service, "\">"}, 3);
  if (const ContractInterface* defaultInterface = aService.service->DefaultInterface())
    WriteDocumentation(defaultInterface->Documentation(), "xs:", 6);
  Write({"<wsdl:port name=\"", service, "Port\" binding=\"tns:", service, "Binding\">"}, 6);
  // The location carries the caller's Host header: escaped so that no value can break the document.
  Write({"<soap:address location=\"", Escaped(fLocation + "?service=" + query), "\" />"}, 9);
  Write("</wsdl:port>", 6);
  Write("</wsdl:service>", 3);
}

std::vector<WsdlWriter::ServiceOperations> WsdlWriter::SelectServices(const ContractLibrary& aLibrary,
                                                                         const std::string& aTargetEntity) const {
  std::vector<ServiceOperations> selected;
  for (const ContractService& service : aLibrary.Services()) {
    // Without a target all services but the private ones are taken; with one, the name alone
    // decides, as IntConvert has already turned a private target away.
    if (aTargetEntity.empty() ? service.IsPrivate() : !SameText(service.Name(), aTargetEntity)) continue;
    ServiceOperations& entry = selected.emplace_back(ServiceOperations{&service, {}});
    std::set<std::string> names;
    std::set<const ContractService*> seen;
    // Walks from the service up through its ancestors and ends at a private one, an unknown name
    // or a repeat. Nearer services come first and the name set ignores case and the "___" prefix,
    // so with Add in the service and "add" and Sub in its ancestor, the list is the service's Add
    // and then Sub. The list points into the library, which must outlive it.
    for (const ContractService* current = &service; current && !current->IsPrivate() && seen.insert(current).second;
         current = aLibrary.FindService(current->Ancestor())) {
      if (const ContractInterface* defaultInterface = current->DefaultInterface())
        for (const ContractOperation& operation : defaultInterface->Operations())
          if (names.insert(LowerCase(S(operation.Name()))).second) entry.operations.push_back(&operation);
    }
  }
  return selected;
}

void WsdlWriter::IntConvert(const ContractLibrary& aLibrary, const std::string& aTargetEntity) {
  // A private service asked for by name produces no text at all, not even the XML declaration.
  if (!aTargetEntity.empty() && aLibrary.FindService(aTargetEntity)->IsPrivate()) return;
  // Makes a plain name a URI: "MyService" becomes "urn:MyService". This must precede the writing,
  // because definitions, the tns prefix and the schema have to carry the same value. The member
  // itself changes, so TargetNamespace() reports the new form and another conversion leaves it
  // alone.
  if (fTargetNamespace.find(':') == std::string::npos) fTargetNamespace = "urn:" + fTargetNamespace;
  // Thrown before the first line is written, so the caller can report the message without having
  // to discard output.
  if (!fTargetXSD.empty()) throw Exception("No xsd by that name");

  const std::vector<ServiceOperations> services = SelectServices(aLibrary, aTargetEntity);
  const std::string& library = aLibrary.Name();
  Write("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>");
  Write("<wsdl:definitions ");
  Write("xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\" ", 3);
  Write("xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" ", 3);
  Write({"name=\"", library, "\" "}, 3);
  Write("xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap/\" ", 3);
  Write("xmlns:soapenc=\"http://schemas.xmlsoap.org/soap/encoding/\" ", 3);
  Write("xmlns:mime=\"http://schemas.xmlsoap.org/wsdl/mime/\"", 3);
  Write({"targetNamespace=\"", fTargetNamespace, "\" "}, 3);
  Write({"xmlns:tns=\"", fTargetNamespace, "\" "}, 3);
  Write(">");
  WriteDocumentation(aLibrary.Documentation(), "xs:", 0);
  Write("<wsdl:types>", 3);
  Write({"<xs:schema targetNamespace=\"", fTargetNamespace, "\" elementFormDefault=\"qualified\">"}, 6);
  // The types of the whole library are written, even when a single service was asked for.
  for (const ContractStruct& aStruct : aLibrary.Structs()) WriteStruct(aLibrary, aStruct);
  for (const ContractArray& anArray : aLibrary.Arrays()) WriteArray(aLibrary, anArray);
  for (const ContractException& anException : aLibrary.Exceptions()) WriteException(aLibrary, anException);
  Write("</xs:schema>", 6);
  Write("</wsdl:types>", 3);
  // One pass per section keeps elements of the same kind together; all four use the same
  // selection, so each reference by name finds its counterpart.
  for (const ServiceOperations& service : services) WriteMessages(aLibrary, service);
  for (const ServiceOperations& service : services) WritePortType(service);
  for (const ServiceOperations& service : services) WriteBinding(library, service);
  for (const ServiceOperations& service : services) WriteService(service);
  Write("</wsdl:definitions>");
}

}  // namespace relay
